// The multiview: each cell's picture on a black rectangle (a plain input's
// drawn from its frame at the cell's size), the meters
// inside it, and the overlay of labels, tallies and the alert, painted on
// the CPU only when its key changes and drawn where it holds anything.
#include <algorithm>
#include <cmath>
#include <memory>

#include "render/compositor/compositor.h"
#include "render/compositor/multiview_drawing.h"

namespace brv::render {

void Compositor::renderMultiview(const MultiViewPlan& plan, RenderTarget& target, int index) {
  Gpu* device = gpu();
  if (!device || !target.tex) return;
  const int W = width_, H = height_;
  target.bind(true, {0.04f, 0.05f, 0.06f, 1});
  target.renderedFrame = frameNumber_;
  viewsDrawn_.push_back(index == 1 ? "multiview2" : "multiview1");
  const MultiviewLayout& layout = multiview::layoutAt(plan.layout);
  const std::size_t n = std::min(layout.cells.size(), plan.tiles.size());
  // A rectangle given top down, as the output's pixels.
  const auto rect = [&](double left, double top, double w, double h) {
    return rectMatrix(left, H - top - h, w, h);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const MultiViewTile& tile = plan.tiles[i];
    const multiview::CellBox b = multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop);
    GpuTex* picture = nullptr;
    // An input that is only its source picture is drawn from it straight
    // into its cell, at the cell's size; so is one on preview, unless the
    // preview has overlays or this frame has drawn it whole already.
    BlitOpts over;
    if (tile.key == "preview") {
      if (previewOverlays_.empty() && !holdsCurrent(preview_) && !previewKey_.empty())
        picture = plainPicture(previewKey_, 1, over);
      if (!picture) {
        over = BlitOpts{};
        picture = previewView();
      }
    } else if (tile.key == "output")
      picture = program_.tex;
    else if (!tile.key.empty() && !(picture = plainPicture(tile.key, 1, over)) &&
             !(picture = cellPicture(tile.key, static_cast<int>(std::lround(b.pictureWidth)),
                                     static_cast<int>(std::lround(b.pictureHeight)))))
      picture = renderInput(tile.key, 0);
    // Drawing an input may have opened other passes.
    target.bind(false, {0, 0, 0, 0});
    const Mat3 pictureRect = rect(b.pictureLeft, b.pictureTop, b.pictureWidth, b.pictureHeight);
    // An opaque picture from YUV planes covers its black rectangle whole.
    if (!(picture && over.yuv && over.opacity == 1)) fill(pictureRect, {0, 0, 0, 1});
    if (picture) blit(picture, pictureRect, over);
    if (tile.levels[0] < 0) continue;
    const double mw = std::max(b.pictureWidth * 0.012, 4.0);
    const double g = std::max(mw * 0.3, 2.0);
    const double mh = 0.8 * b.pictureHeight;
    const double bottom = b.pictureTop + b.pictureHeight - 0.1 * b.pictureHeight;
    const double right = b.pictureLeft + b.pictureWidth;
    const double lefts[2] = {right - 2 * mw - 3 * g, right - mw - 2 * g};
    for (int channel = 0; channel < 2; ++channel) {
      fill(rect(lefts[channel], bottom - mh, mw, mh), {0, 0, 0, 0.6f});
      const multiview::MeterFill m = multiview::meterFill(tile.levels[channel]);
      if (m.fraction <= 0) continue;
      const double filled = mh * m.fraction;
      fill(rect(lefts[channel], bottom - filled, mw, filled),
           {m.colour[0], m.colour[1], m.colour[2], 1});
    }
  }

  MultiviewOverlay& overlay = overlays_[index == 1 ? 1 : 0];
  const std::string key = multiview::overlayKey(plan, W, n);
  if (key != overlay.key || !overlay.target.tex) {
    const QImage image = multiview::paintOverlay(plan, W, H);
    if (!overlay.target.tex || overlay.target.width != W || overlay.target.height != H) {
      overlay.target.dispose();
      overlay.target.tex = device->createTexture(W, H, TexFormat::RGBA8, false);
      overlay.target.width = W;
      overlay.target.height = H;
    }
    auto keep = std::make_shared<QImage>(image);
    device->upload(overlay.target.tex, keep->constBits(), static_cast<int>(keep->bytesPerLine()),
                   keep);
    overlay.key = key;
    overlayPaints_.fetch_add(1, std::memory_order_relaxed);
  }
  // Cells no multiview has shown for a second give their targets back.
  for (auto at = cellTargets_.begin(); at != cellTargets_.end();) {
    if (at->second.renderedFrame + 30 >= frameNumber_) {
      ++at;
      continue;
    }
    at->second.dispose();
    at = cellTargets_.erase(at);
  }
  // Drawn only where it may hold anything (label bars, tally frames, the
  // alert): elsewhere it is transparent and would leave the pixels as they
  // are, at the cost of shading every pixel of the frame.
  target.bind(false, {0, 0, 0, 0});
  BlitOpts flipped;
  flipped.uv = {0, 1, 1, 0};
  for (const QRect& r : multiview::overlayRects(plan, W, H)) {
    // Scissor rows count from the bottom of the frame.
    const QRect clip(r.left(), H - r.top() - r.height(), r.width(), r.height());
    blit(overlay.target.tex, rectMatrix(0, 0, W, H), flipped, &clip);
  }
}

GpuTex* Compositor::cellPicture(const std::string& key, int width, int height) {
  const auto own = inputTargets_.find(key);
  if (own != inputTargets_.end() && own->second.tex && holdsCurrent(own->second)) return nullptr;
  const InputState* input = inputOf(key);
  if (!input || inProgress_.count(key) || !drawableStraight(*input, key, true)) return nullptr;
  if (width <= 0 || height <= 0 || (width >= width_ && height >= height_)) return nullptr;
  RenderTarget& target = cellTargets_[key + "|" + std::to_string(width) + "x" + std::to_string(height)];
  if (!target.tex) target.create(width, height, TexFormat::RGBA8);
  if (holdsCurrent(target)) return target.tex;
  // Its geometry is in clip space: the picture its full-size target would
  // give, at the cell's pixels only.
  inProgress_.insert(key);
  drawInput(target, *input, key, 0, nullptr, false, {0, 0, 0, 0});
  inProgress_.erase(key);
  target.renderedFrame = frameNumber_;
  return target.tex;
}

}  // namespace brv::render
