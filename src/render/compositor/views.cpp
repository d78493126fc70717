// The texture of each view kind in the current frame, with the preview, the
// Mix inputs' previews, the levels views (a view with black and white levels) and the layer views (the
// program restricted to some layers) drawn on demand, once per frame each.
#include <algorithm>

#include "render/compositor/compositor.h"

namespace brv::render {

namespace {

// Both levels are part of the key, so one base view shown with two level settings gets two
// targets. levelsView and peekTexture must build the same key to find the same picture.
std::string levelsKey(const ViewKind& v) {
  return std::to_string(v.kind) + "|" + v.key + "|" + std::to_string(v.index) + "|" +
         std::to_string(v.black) + "|" + std::to_string(v.white);
}

GpuTex* textureIn(const std::map<std::string, RenderTarget>& map, const std::string& key) {
  const auto t = map.find(key);
  return t == map.end() ? nullptr : t->second.tex;
}

// A missing target answers -1, which inputView compares with frame numbers.
std::int64_t drawnIn(const std::map<std::string, RenderTarget>& map, const std::string& key) {
  const auto t = map.find(key);
  return t == map.end() ? -1 : t->second.renderedFrame;
}

}  // namespace

// Levels are tested before the kind. levelsView calls back here with levels 0 and 255, which fail
// this test, so the recursion ends after one step.
GpuTex* Compositor::viewTexture(const ViewKind& view) {
  if (view.black > 0 || view.white < 255) return levelsView(view);
  switch (view.kind) {
    case ViewKind::kPreview:
      return previewView();
    case ViewKind::kOutput:
      return programView();
    case ViewKind::kInput:
      return inputView(view);
    case ViewKind::kMultiView:
      // Index 1 picks the second multiview and other indexes the first; it is returned as it
      // stands, not drawn here.
      return multiview_[view.index == 1 ? 1 : 0].tex;
    case ViewKind::kMixPreview:
      return mixPreviewView(view.key);
    case ViewKind::kMix:
      return textureIn(mixPrograms_, view.key);
    case ViewKind::kLayers:
      return layerView(view.index);
    default:
      return nullptr;
  }
}

GpuTex* Compositor::inputView(const ViewKind& view) {
  if (view.index == 0 && view.key == directRefused_) directReadFrame_ = frameNumber_;
  auto& targets = view.index == 1   ? fullFrameTargets_
                  : view.index == 2 ? sourceOnlyTargets_
                                    : inputTargets_;
  // Read before rendering, because afterwards the stamp no longer tells whether this call or an
  // earlier reader drew the frame.
  const bool drawn = drawnIn(targets, view.key) >= validSince_;
  GpuTex* picture = view.index == 1   ? renderInputFullFrame(view.key)
                    : view.index == 2 ? renderInputSource(view.key)
                                      : renderInput(view.key, 0);
  // Named once, by the reader that made the frame draw it.
  if (!drawn && drawnIn(targets, view.key) == frameNumber_) {
    const char* variant = view.index == 1 ? "full:" : view.index == 2 ? "source:" : "";
    viewsDrawn_.push_back("input:" + std::string(variant) + view.key);
  }
  return picture;
}

GpuTex* Compositor::mixPreviewView(const std::string& mixKey) {
  const auto planned = mixPreviewKeys_.find(mixKey);
  // A mix without a planned preview keeps its last picture, or gives null if it never had one.
  if (planned == mixPreviewKeys_.end()) return textureIn(mixPreviews_, mixKey);
  RenderTarget& target = targetIn(mixPreviews_, mixKey);
  if (holdsCurrent(target)) return target.tex;
  // Marked first: an input that shows this preview does not draw it again.
  target.renderedFrame = frameNumber_;
  GpuTex* picture = renderInput(planned->second, 0);
  drawOverBlack(target, picture);
  viewsDrawn_.push_back("mixPreview:" + mixKey);
  return target.tex;
}

GpuTex* Compositor::levelsView(const ViewKind& view) {
  ViewKind base = view;
  base.black = 0;
  base.white = 255;
  // The base comes first: when it has no picture, no levels target is made for it.
  GpuTex* picture = viewTexture(base);
  if (!picture) return nullptr;
  RenderTarget& target = targetIn(levelsViews_, levelsKey(view));
  if (holdsCurrent(target)) return target.tex;
  target.bind(true, {0, 0, 0, 0});
  InputState plain;
  // Keeps white at least 1 above black and at most 255. Black 300 with white 255 becomes 254 and
  // 255; black 120 with white 100 becomes 120 and 121.
  const int black = std::clamp(view.black, 0, 254);
  plain.colourAdjust.blackLevel = black;
  plain.colourAdjust.whiteLevel = view.white > black ? std::min(view.white, 255) : black + 1;
  process(picture, plain, positionMatrix(Position{}, width_, height_, true), nullptr, width_,
          height_, false);
  target.renderedFrame = frameNumber_;
  return target.tex;
}

// Bit i of the mask shows layer i, so mask 5 shows layers 0 and 2. Each mask has its own target,
// made on first use and drawn again only when it is not current.
GpuTex* Compositor::layerView(int mask) {
  RenderTarget& target = layerViews_[mask];
  if (!target.tex) target.create(width_, height_, TexFormat::RGBA8);
  if (holdsCurrent(target)) return target.tex;
  std::vector<bool> shown(16);
  for (int i = 0; i < 16; ++i) shown[i] = ((mask >> i) & 1) != 0;
  // Uses the plan stored in lastProgramPlan_, so this view follows the program as last planned and
  // differs only in the layers shown.
  renderProgram(target, lastProgramPlan_, &shown);
  target.renderedFrame = frameNumber_;
  viewsDrawn_.push_back("layers:" + std::to_string(mask));
  return target.tex;
}

// Looks pictures up without drawing, so the result may be from an earlier frame, or null. The maps
// are searched with find, which adds no empty entries for unknown keys.
GpuTex* Compositor::peekTexture(const ViewKind& view) {
  if (view.black > 0 || view.white < 255) return textureIn(levelsViews_, levelsKey(view));
  switch (view.kind) {
    case ViewKind::kPreview:
      return preview_.tex;
    case ViewKind::kOutput:
      return program_.tex;
    case ViewKind::kInput:
      if (view.index == 2) return textureIn(sourceOnlyTargets_, view.key);
      if (view.index == 1) return textureIn(fullFrameTargets_, view.key);
      // The order matters: a delayed picture wins over the input's own target, and a mix program
      // with the same key is the last resort.
      if (const auto d = delayed_.find(view.key); d != delayed_.end()) return d->second;
      if (GpuTex* t = textureIn(inputTargets_, view.key)) return t;
      return textureIn(mixPrograms_, view.key);
    case ViewKind::kMultiView:
      return multiview_[view.index == 1 ? 1 : 0].tex;
    case ViewKind::kMixPreview:
      return textureIn(mixPreviews_, view.key);
    case ViewKind::kMix:
      return textureIn(mixPrograms_, view.key);
    case ViewKind::kLayers: {
      const auto t = layerViews_.find(view.index);
      return t == layerViews_.end() ? nullptr : t->second.tex;
    }
    default:
      return nullptr;
  }
}

}  // namespace brv::render
