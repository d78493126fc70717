// The multiview: each cell's picture on a black rectangle (a plain input's
// drawn from its frame at the cell's size), the meters
// inside it, and the overlay of labels, tallies and the alert, painted on
// the CPU only when its key changes and drawn where it holds anything.
// On a software renderer each pixel costs what the program drawing it
// costs, so a picture that is already opaque (the program, the preview, a
// cell drawn over black) or premultiplied as it stands goes in by the Copy
// program, with no black rectangle under an opaque one; a still is drawn
// into a target of its cell's pixels once and copied from there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "render/compositor/compositor.h"
#include "render/compositor/multiview_drawing.h"

namespace brv::render {

namespace {

constexpr std::array<float, 4> kCellBlack{0, 0, 0, 1};

using geometry::shadedPixels;

// `texture` as it stands, into the open pass: blended when it may be
// see-through, else written over what is there.
void copyDraw(GpuTex* texture, const Mat3& matrix, bool blend, const QRect* clip = nullptr,
              const std::array<float, 4>& uv = {0, 0, 1, 1}) {
  Gpu* device = gpu();
  if (!device || !texture) return;
  Gpu::Quad quad;
  quad.matrix = matrix;
  quad.uvRect = uv;
  GpuTex* textures[] = {texture};
  device->draw(Prog::Copy, quad, nullptr, 0, textures, 1, blend, clip);
}

}  // namespace

void Compositor::renderMultiview(const MultiViewPlan& plan, RenderTarget& target, int index) {
  Gpu* device = gpu();
  if (!device || !target.tex) return;
  const int W = width_, H = height_;
  const std::array<float, 4> background{0.04f, 0.05f, 0.06f, 1};
  // Its program cell reads the program's full-size picture, unless the
  // program was left to its readers' sizes as a plain cut of a YUV frame:
  // then that frame is drawn into the cell as an input's is.
  PlanesBlock programBlock;
  const std::string& cut = lastProgramPlan_.active;
  const bool programFromFrame = cpuPictures_ && programDeferred_ && !holdsCurrent(program_) &&
                                !cut.empty() && plainYuvForCpu(cut, programBlock);
  if (!programFromFrame) programView();
  target.renderedFrame = frameNumber_;
  viewsDrawn_.push_back(index == 1 ? "multiview2" : "multiview1");
  const MultiviewLayout& layout = multiview::layoutAt(plan.layout);
  const std::size_t n = std::min(layout.cells.size(), plan.tiles.size());
  // On a software renderer the cells of opaque YUV pictures, the preview's
  // among them, are drawn by the CPU with the background, and the pass
  // starts from those pixels; the device draws the other cells.
  std::vector<bool> fromCpu(n, false);
  std::vector<CpuCell> cpuCells;
  // The program's picture when the CPU made it and nothing was drawn over
  // it: its cell is scaled from those pixels.
  int programStride = 0;
  const std::shared_ptr<const QByteArray> programPixels =
      cpuPictures_ && program_.tex && program_.width == W && program_.height == H
          ? device->pendingFill(program_.tex, &programStride)
          : nullptr;
  for (std::size_t i = 0; cpuPictures_ && i < n; ++i) {
    const MultiViewTile& tile = plan.tiles[i];
    if (tile.key == "output" && !programFromFrame) {
      if (!programPixels) continue;
      const multiview::CellBox b = multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop);
      const QRect pixels =
          shadedPixels(QRectF(b.pictureLeft, b.pictureTop, b.pictureWidth, b.pictureHeight)) &
          QRect(0, 0, W, H);
      if (pixels.isEmpty()) continue;
      CpuCell c;
      c.rgba = programPixels;
      c.rgbaStride = programStride;
      c.rgbaWidth = W;
      c.rgbaHeight = H;
      c.cell = {b.pictureLeft,
                b.pictureTop,
                b.pictureWidth,
                b.pictureHeight,
                pixels.left(),
                pixels.top(),
                pixels.left() + pixels.width(),
                pixels.top() + pixels.height()};
      cpuCells.push_back(c);
      fromCpu[i] = true;
      continue;
    }
    const bool preview = tile.key == "preview";
    if (preview && (!previewOverlays_.empty() || holdsCurrent(preview_))) continue;
    const std::string& key = preview ? previewKey_ : tile.key == "output" ? cut : tile.key;
    // Found without its planes going to the device, which would copy every
    // cell's whole frame for nothing.
    PlanesBlock block;
    if (key.empty() || !plainYuvForCpu(key, block)) continue;
    const SourceSnap* snap = source(key);
    const multiview::CellBox b = multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop);
    const QRect pixels =
        shadedPixels(QRectF(b.pictureLeft, b.pictureTop, b.pictureWidth, b.pictureHeight)) & QRect(0, 0, W, H);
    if (pixels.isEmpty()) continue;
    CpuCell c;
    c.frame = snap->frame.get();
    c.block = block;
    c.cell = {b.pictureLeft,   b.pictureTop,         b.pictureWidth,        b.pictureHeight,
              pixels.left(), pixels.top(), pixels.left() + pixels.width(), pixels.top() + pixels.height()};
    cpuCells.push_back(c);
    fromCpu[i] = true;
  }
  // The device's cells' pictures first: drawing an input opens passes of
  // its own, and each time the multiview's pass opened again would load
  // and store the whole frame on a software renderer.
  std::vector<CellPicture> pictures(n);
  const std::vector<bool> cpuDrawn = fromCpu;
  for (std::size_t i = 0; i < n; ++i)
    if (!cpuDrawn[i])
      pictures[i] = cellSource(plan.tiles[i], multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop));
  // A cell's meters: each channel's dark bar and its level over it, as
  // rectangles given top down with their straight colours.
  struct MeterBar {
    double left, top, width, height;
    std::array<float, 4> colour;
  };
  const auto meters = [&](const MultiViewTile& tile, const multiview::CellBox& b) {
    std::vector<MeterBar> bars;
    if (tile.levels[0] < 0) return bars;
    const double mw = std::max(b.pictureWidth * 0.012, 4.0);
    const double g = std::max(mw * 0.3, 2.0);
    const double mh = 0.8 * b.pictureHeight;
    const double bottom = b.pictureTop + b.pictureHeight - 0.1 * b.pictureHeight;
    const double right = b.pictureLeft + b.pictureWidth;
    const double lefts[2] = {right - 2 * mw - 3 * g, right - mw - 2 * g};
    for (int channel = 0; channel < 2; ++channel) {
      bars.push_back({lefts[channel], bottom - mh, mw, mh, {0, 0, 0, 0.6f}});
      const multiview::MeterFill m = multiview::meterFill(tile.levels[channel]);
      if (m.fraction <= 0) continue;
      const double filled = mh * m.fraction;
      bars.push_back({lefts[channel],
                      bottom - filled,
                      mw,
                      filled,
                      {m.colour[0], m.colour[1], m.colour[2], 1}});
    }
    return bars;
  };

  MultiviewOverlay& overlay = overlays_[index == 1 ? 1 : 0];
  const std::string key = multiview::overlayKey(plan, W, n);
  if (key != overlay.key || !overlay.target.tex) {
    if (!overlay.target.tex || overlay.target.width != W || overlay.target.height != H) {
      overlay.target.dispose();
      overlay.target.tex = device->createTexture(W, H, TexFormat::RGBA8, false);
      overlay.target.width = W;
      overlay.target.height = H;
    }
    overlay.image = std::make_shared<QImage>(multiview::paintOverlay(plan, W, H));
    device->upload(overlay.target.tex, overlay.image->constBits(),
                   static_cast<int>(overlay.image->bytesPerLine()), overlay.image);
    overlay.key = key;
    overlayPaints_.fetch_add(1, std::memory_order_relaxed);
  }
  const std::vector<QRect> overlayRects = multiview::overlayRects(plan, W, H);
  // With every cell from the CPU, their meters and the overlay are blended
  // there too: the meters lie inside the pictures, the overlay's labels and
  // tally frames around them (the alert lies over a picture and its meters,
  // so it stays with the device, drawn after them).
  const bool allFromCpu =
      !cpuCells.empty() && std::all_of(fromCpu.begin(), fromCpu.end(), [](bool b) { return b; });
  std::vector<CpuFill> cpuFills;
  for (std::size_t i = 0; allFromCpu && i < n; ++i)
    for (const MeterBar& bar :
         meters(plan.tiles[i], multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop))) {
      const float a = bar.colour[3];
      cpuFills.push_back(
          {shadedPixels(QRectF(bar.left, bar.top, bar.width, bar.height)) & QRect(0, 0, W, H),
           {bar.colour[0] * a, bar.colour[1] * a, bar.colour[2] * a, a}});
    }
  const bool overlayOnCpu = allFromCpu && plan.alert.empty() && overlay.image;
  if (cpuCells.empty() ||
      !multiviewFromCpu(target, background, cpuCells, cpuFills,
                        overlayOnCpu ? overlay.image.get() : nullptr, overlayRects)) {
    fromCpu.assign(n, false);
    target.bind(true, background);
  }
  const bool cpuFinished = allFromCpu && fromCpu[0];
  // A rectangle given top down, as the output's pixels.
  const auto rect = [&](double left, double top, double w, double h) {
    return rectMatrix(left, H - top - h, w, h);
  };
  for (std::size_t i = 0; i < n && !cpuFinished; ++i) {
    const MultiViewTile& tile = plan.tiles[i];
    const multiview::CellBox b = multiview::cellBox(layout.cells[i], W, H, plan.titlesOnTop);
    if (!fromCpu[i]) {
      // A cell the CPU was to draw, had the pass started from its pixels.
      if (cpuDrawn[i]) {
        pictures[i] = cellSource(tile, b);
        target.bind(false, {0, 0, 0, 0});
      }
      drawCell(pictures[i], b);
    }
    for (const MeterBar& bar : meters(tile, b))
      fill(rect(bar.left, bar.top, bar.width, bar.height), bar.colour);
  }
  // Cells no multiview has shown for a second give their targets back.
  for (auto at = cellTargets_.begin(); at != cellTargets_.end();) {
    if (at->second.renderedFrame + 30 >= frameNumber_) {
      ++at;
      continue;
    }
    at->second.dispose();
    cellSources_.erase(at->first);
    at = cellTargets_.erase(at);
  }
  // Drawn only where it may hold anything (label bars, tally frames, the
  // alert): elsewhere it is transparent and would leave the pixels as they
  // are, at the cost of shading every pixel of the frame.
  if (cpuFinished && overlayOnCpu) return;
  target.bind(false, {0, 0, 0, 0});
  for (const QRect& r : overlayRects) {
    // Scissor rows count from the bottom of the frame.
    const QRect clip(r.left(), H - r.top() - r.height(), r.width(), r.height());
    copyDraw(overlay.target.tex, rectMatrix(0, 0, W, H), true, &clip, {0, 1, 1, 0});
  }
}

Compositor::CellPicture Compositor::cellSource(const MultiViewTile& tile, const multiview::CellBox& b) {
  // An input that is only its source picture is drawn from it straight
  // into its cell, at the cell's size; so is one on preview, unless the
  // preview has overlays or this frame has drawn it whole already.
  CellPicture c;
  BlitOpts& over = c.options;
  if (tile.key == "preview") {
    if (previewOverlays_.empty() && !holdsCurrent(preview_) && !previewKey_.empty())
      c.plain = (c.picture = plainPicture(previewKey_, 1, over)) != nullptr;
    if (!c.picture) {
      over = BlitOpts{};
      c.picture = previewView();
      c.opaque = true;
    }
  } else if (tile.key == "output") {
    c.picture = programView();
    c.opaque = true;
  } else if (!tile.key.empty()) {
    if ((c.picture = plainPicture(tile.key, 1, over)))
      c.plain = true;
    else if ((c.picture = cellPicture(tile.key, static_cast<int>(std::lround(b.pictureWidth)),
                                      static_cast<int>(std::lround(b.pictureHeight)))))
      c.opaque = true;
    else
      c.picture = renderInput(tile.key, 0);
  }
  const QRectF cell(b.pictureLeft, b.pictureTop, b.pictureWidth, b.pictureHeight);
  c.pixels = shadedPixels(cell);
  if (c.plain && !over.yuv && !c.pixels.isEmpty()) {
    const std::string& key = tile.key == "preview" ? previewKey_ : tile.key;
    if (GpuTex* still = stillCell(key, c.picture, over, c.pixels, cell)) {
      c.picture = still;
      c.plain = false;
      c.opaque = c.exact = true;
    }
  }
  return c;
}

void Compositor::drawCell(const CellPicture& c, const multiview::CellBox& b) {
  const int H = height_;
  // A rectangle given top down, as the output's pixels.
  const auto rect = [&](double left, double top, double w, double h) {
    return rectMatrix(left, H - top - h, w, h);
  };
  const Mat3 pictureRect = rect(b.pictureLeft, b.pictureTop, b.pictureWidth, b.pictureHeight);
  if (c.picture && c.opaque && !c.plain) {
    // A still's target holds the cell's pixels exactly; the others are
    // scaled into the cell.
    if (c.exact)
      copyDraw(c.picture, rect(c.pixels.left(), c.pixels.top(), c.pixels.width(), c.pixels.height()), false);
    else
      copyDraw(c.picture, pictureRect, false);
    return;
  }
  // An opaque picture from YUV planes covers its black rectangle whole.
  if (!(c.picture && c.options.yuv && c.options.opacity == 1)) fill(pictureRect, {0, 0, 0, 1});
  if (c.picture && c.plain)
    blit(c.picture, pictureRect, c.options);
  else if (c.picture)
    copyDraw(c.picture, pictureRect, true);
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
  drawInput(target, *input, key, 0, nullptr, false, kCellBlack);
  inProgress_.erase(key);
  target.renderedFrame = frameNumber_;
  return target.tex;
}

GpuTex* Compositor::stillCell(const std::string& key, GpuTex* picture, const BlitOpts& o,
                              const QRect& pixels, const QRectF& cell) {
  const InputState* input = inputOf(key);
  const SourceSnap* snap = source(key);
  if (!picture || !input || !snap) return nullptr;
  const std::string name =
      "still:" + key + "|" + std::to_string(pixels.width()) + "x" + std::to_string(pixels.height());
  RenderTarget& target = cellTargets_[name];
  if (!target.tex) target.create(pixels.width(), pixels.height(), TexFormat::RGBA8);
  if (!target.tex) return nullptr;
  target.renderedFrame = frameNumber_;
  // Everything the picture in the target is made of: the source frame and
  // how it was converted, the texture and how it is read, and where the
  // cell falls within its pixels.
  char text[320];
  std::snprintf(text, sizeof text, "%p %llu %p %d %d %d %p %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %d %d %.9g %.9g",
                static_cast<const void*>(snap->frame.get()), static_cast<unsigned long long>(snap->generation),
                static_cast<const void*>(picture), snap->paused ? 1 : 0,
                input->colourAdjust.premultiplied ? 1 : 0, convertYuvRange_ ? 1 : 0,
                static_cast<const void*>(o.chroma[0]), o.opacity, o.tint[0], o.tint[1], o.tint[2], o.uv[0], o.uv[1],
                o.uv[2], o.uv[3], o.swapRB ? 1 : 0, o.source, cell.left() - pixels.left(),
                cell.top() - pixels.top());
  std::string& drawnFrom = cellSources_[name];
  if (drawnFrom == text) return target.tex;
  drawnFrom = text;
  target.bind(true, kCellBlack);
  // The cell within the target's pixels, rows from the bottom.
  const double left = cell.left() - pixels.left(), top = cell.top() - pixels.top();
  BlitOpts options = o;
  options.blend = true;
  blit(picture, rectMatrix(left, pixels.height() - top - cell.height(), cell.width(), cell.height(),
                           pixels.width(), pixels.height()),
       options);
  return target.tex;
}

}  // namespace brv::render
