// The preview, drawn by the first reader that takes it in a frame: an input
// that shows it (then in its place in the frame's order), a multiview tile,
// a capture, a monitor copy, a screen or a one-off read. A frame nobody
// reads it in draws none. A plain input is drawn straight into the preview
// unless its own target was drawn this frame; if something reads that target
// later in the frame it is drawn then, and the input is copied from it while
// it stays on preview, so a later reader costs time, never a wrong picture.
#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"

namespace brv::render {

GpuTex* Compositor::previewView() {
  if (holdsCurrent(preview_)) return preview_.tex;
  // Marked first: nothing the preview shows draws it again.
  preview_.renderedFrame = frameNumber_;
  if (!previewOverlays_.empty()) {
    ProgramPlan withOverlays;
    withOverlays.active = previewKey_;
    withOverlays.overlays = previewOverlays_;
    renderProgram(preview_, withOverlays, nullptr);
  } else if (const InputState* input = inputOf(previewKey_); input && straightPreview(*input)) {
    inProgress_.insert(previewKey_);
    drawInput(preview_, *input, previewKey_, 0, nullptr, false, kOpaqueBlack);
    inProgress_.erase(previewKey_);
    previewDrawn_ = previewKey_;
  } else {
    drawOverBlack(preview_, renderInput(previewKey_, 0));
  }
  viewsDrawn_.push_back("preview");
  return preview_.tex;
}

bool Compositor::straightPreview(const InputState& input) {
  if (previewKey_ != previewRefused_) previewRefused_.clear();
  if (previewKey_ == previewRefused_ || inProgress_.count(previewKey_) ||
      !drawableStraight(input, previewKey_))
    return false;
  const auto own = inputTargets_.find(previewKey_);
  return own == inputTargets_.end() || !own->second.tex ||
         !holdsCurrent(own->second);
}

bool Compositor::previewShownByInput() const {
  if (!frameState_) return false;
  for (const InputState& input : frameState_->inputs)
    if (inputRoute(input.type) == InputRoute::PreviewCopy) return true;
  for (const auto& [key, view] : frameState_->views)
    if (view.kind == ViewKind::kPreview) return true;
  return false;
}

}  // namespace brv::render
