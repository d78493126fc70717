// Views drawn at the size they are shown: a monitor copy or a capture
// smaller than the output that shows an input's plain view, the preview
// without overlays, or the program left to its readers' sizes
// (program_at_size.cpp), of an input the compositor can draw straight (a plain
// source input, layers and blurs over the whole frame allowed) draws that
// input straight into its own target. The geometry of every draw is in
// clip space, so the picture is the one a copy of the full-size view would
// give (a blur's radius scaled to the smaller size), at the cost of its own
// pixels only; the full-size target is neither drawn nor read. A view whose
// full-size picture this frame has drawn all the same is copied from it.
#include <algorithm>

#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"

namespace brv::render {

const InputState* Compositor::atSizeInput(const ViewKind& view, int width, int height) {
  if (view.black > 0 || view.white < 255 || !frameState_) return nullptr;
  if (width >= width_ && height >= height_) return nullptr;
  std::string key;
  if (view.kind == ViewKind::kInput && view.index == 0) {
    key = view.key;
    const auto own = inputTargets_.find(key);
    if (own != inputTargets_.end() && own->second.tex && holdsCurrent(own->second)) return nullptr;
  } else if (view.kind == ViewKind::kPreview) {
    if (!previewOverlays_.empty() || holdsCurrent(preview_)) return nullptr;
    key = previewKey_;
  } else if (view.kind == ViewKind::kOutput) {
    // A program left to its readers' sizes is a plain cut of this input.
    if (!programDeferred_ || holdsCurrent(program_)) return nullptr;
    key = lastProgramPlan_.active;
  } else {
    return nullptr;
  }
  const InputState* input = inputOf(key);
  if (!input || inProgress_.count(key) || !drawableStraight(*input, key, true)) return nullptr;
  return input;
}

bool Compositor::drawAtSize(const ViewKind& view, RenderTarget& target) {
  const InputState* input = atSizeInput(view, target.width, target.height);
  if (!input || !target.tex) return false;
  const bool preview = view.kind == ViewKind::kPreview;
  const bool program = view.kind == ViewKind::kOutput;
  const std::string& key = input->key;
  inProgress_.insert(key);
  drawInput(target, *input, key, 0, nullptr, false,
            preview || program ? kOpaqueBlack : kTransparent);
  inProgress_.erase(key);
  target.renderedFrame = frameNumber_;
  const std::string name = preview   ? std::string("preview")
                           : program ? std::string("program")
                                     : "input:" + key;
  if (std::find(viewsDrawn_.begin(), viewsDrawn_.end(), name) == viewsDrawn_.end())
    viewsDrawn_.push_back(name);
  return true;
}

}  // namespace brv::render
