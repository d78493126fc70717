// An input's picture made by the CPU where the renderer is software: its YUV
// frame converted, processed and blurred in bands over a few threads, and
// the target's pass started from those pixels, so the device shades none of
// it.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "engine/sources/video_frame.h"
#include "render/compositor/blend_rows.h"
#include "render/compositor/blur_rgba.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/process_draw.h"
#include "render/compositor/processed_rgba.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/turned_pictures.h"
#include "render/compositor/vector_loop.h"
#include "render/gpu/colour.h"

namespace brv::render {

namespace {

// Rows converted and processed at a time, while they are in the cache.
constexpr int kChunkRows = 16;

}  // namespace

void Compositor::drawCpuCells(const std::vector<CpuCell>& cells, int first, int last,
                              std::uint8_t* out, int stride, int height) {
  for (const CpuCell& c : cells) {
    if (c.cell.top >= last || c.cell.bottom <= first) continue;
    if (c.turned && c.edge)
      turnedRows(SampledPicture{reinterpret_cast<const std::uint8_t*>(c.rgba->constData()),
                                c.rgbaStride, c.rgbaWidth, c.rgbaHeight},
                 *c.turned, height - last, height - first, out, stride, out, stride, 255,
                 c.edge.get());
    else if (c.turned)
      turnedRows(*c.frame, c.block, *c.turned, height - last, height - first, out, stride, out,
                 stride, 255);
    else if (c.rgba)
      rgbaScaled(reinterpret_cast<const std::uint8_t*>(c.rgba->constData()), c.rgbaWidth,
                 c.rgbaHeight, c.rgbaStride, c.cell, height, first - c.cell.top, last - c.cell.top,
                 out, stride);
    else
      planesToRgbaScaled(*c.frame, c.block, c.cell, height, first - c.cell.top, last - c.cell.top,
                         out, stride);
  }
}

void Compositor::cellSpans(const std::vector<CpuCell>& cells, int r, int width,
                           std::vector<std::pair<int, int>>& spans) {
  spans.clear();
  for (const CpuCell& c : cells) {
    const ScaledCell& cell = c.cell;
    if (c.turned || r < cell.top || r >= cell.bottom || cell.width <= 0 || cell.height <= 0)
      continue;
    if (c.rgba && (c.rgbaWidth <= 0 || c.rgbaHeight <= 0)) continue;
    const int left = std::max(cell.left, 0), right = std::min(cell.right, width);
    if (left < right) spans.emplace_back(left, right);
  }
  std::sort(spans.begin(), spans.end());
}

bool Compositor::cpuCellAt(const std::string& key, const Placement& placed,
                           const Position& position, const Border& border, int depth, int width,
                           int height, CpuCell& c) {
  PlanesBlock block;
  if (!plainYuvForCpu(key, block, depth)) return false;
  c = CpuCell{};
  c.frame = source(key)->frame.get();
  c.block = block;
  // A border or a rounded edge takes the Blit program, which reads the frame
  // converted first, cutting colours beyond the levels' range before it
  // filters them: so does the CPU (rows bottom first, read with the texture
  // rectangle as the placement gives it), upright too as a quad, whose
  // edge's pixels are blended over what lies under them.
  const bool edged = border.thickness > 0 || border.radius > 0;
  if (!placedCell(*c.frame, placed, position, width, height, c, edged)) return false;
  if (!edged) return true;
  if (c.cell.right <= c.cell.left || c.cell.bottom <= c.cell.top) return true;  // drawn nowhere
  const VideoFrame& frame = *c.frame;
  const int rowBytes = frame.width * 4;
  const std::shared_ptr<QByteArray> converted = cpuFillBuffer(qsizetype(rowBytes) * frame.height);
  std::uint8_t* const rows = reinterpret_cast<std::uint8_t*>(converted->data());
  inBands(frame.height,
          [&](int first, int last) { planesToRgba(frame, block, first, last, rows, rowBytes); });
  auto quad = std::make_shared<TurnedQuad>(*c.turned);
  quad->uv = placed.uv;
  c.turned = std::move(quad);
  c.rgba = converted;
  c.rgbaStride = rowBytes;
  c.rgbaWidth = frame.width;
  c.rgbaHeight = frame.height;
  c.edge = std::make_shared<TurnedEdge>(
      TurnedEdge{placed.drawnWidth, placed.drawnHeight, static_cast<float>(border.thickness),
                 static_cast<float>(border.radius), hexToRgb(border.colour), 1});
  return true;
}

bool Compositor::placedCell(const VideoFrame& frame, const Placement& placed,
                            const Position& position, int width, int height, CpuCell& c,
                            bool asQuad) {
  const Mat3& m = placed.matrix;
  // An upright rectangle of the picture or of a crop of it; else a turned
  // quad.
  const std::array<float, 2> tilt = {static_cast<float>(position.rotateX * std::numbers::pi / 180),
                                     static_cast<float>(position.rotateY * std::numbers::pi / 180)};
  const bool upright =
      m(0, 1) == 0 && m(1, 0) == 0 && m(0, 0) > 0 && m(1, 1) > 0 && tilt[0] == 0 && tilt[1] == 0;
  // The crop, in the texture's terms (rows bottom up): left, bottom, right
  // and top; one turned over (mirroring the picture) is not the CPU's.
  const std::array<float, 4>& uv = placed.uv;
  const double across = double(uv[2]) - uv[0], down = double(uv[3]) - uv[1];
  if (!(across > 0) || !(down > 0)) return false;
  c.turned = nullptr;
  if (!upright || asQuad) {
    // The texture's rows as they are stored: a frame stored top row first
    // is read with its texture rectangle upside down.
    std::array<float, 4> stored = uv;
    if (frame.topDown) stored = {uv[0], 1 - uv[1], uv[2], 1 - uv[3]};
    auto quad = std::make_shared<TurnedQuad>();
    if (!turnedQuad(m, stored, tilt, width, height, *quad)) return false;
    c.cell.left = quad->firstColumn;
    c.cell.right = quad->lastColumn;
    c.cell.top = height - quad->lastRow;
    c.cell.bottom = height - quad->firstRow;
    c.turned = std::move(quad);
    return true;
  }
  c.cell = cellIn(placed, width, height);
  // The crop fills the rectangle: the whole picture lies around it, each
  // pixel sampled where the device's interpolated texture place puts it.
  if (across != 1 || down != 1 || uv[0] != 0 || uv[1] != 0) {
    const double w = c.cell.width / across, h = c.cell.height / down;
    c.cell.x -= uv[0] * w;
    c.cell.y -= (1 - double(uv[3])) * h;
    c.cell.width = w;
    c.cell.height = h;
  }
  return true;
}

ScaledCell Compositor::cellIn(const Placement& placed, int width, int height) {
  const Mat3& m = placed.matrix;
  // The unit square's place in the target's pixels, top down.
  const double w = m(0, 0) * width / 2, h = m(1, 1) * height / 2;
  const double x = (m(0, 2) + 1) * width / 2, y = height - (m(1, 2) + 1) * height / 2 - h;
  return cellAt(QRectF(x, y, w, h), width, height);
}

ScaledCell Compositor::cellAt(const QRectF& place, int width, int height) {
  const double x = place.x(), y = place.y(), w = place.width(), h = place.height();
  const QRect pixels = geometry::shadedPixels(place) & QRect(0, 0, width, height);
  if (pixels.isEmpty()) return {x, y, w, h, 0, 0, 0, 0};
  return {x,
          y,
          w,
          h,
          pixels.left(),
          pixels.top(),
          pixels.left() + pixels.width(),
          pixels.top() + pixels.height()};
}

bool Compositor::cpuLayers(const InputState& input, const std::string& key, int depth,
                           const std::set<std::string>* without, int width, int height,
                           std::vector<CpuCell>& layers) {
  layers.clear();
  for (const LayerState& layer : input.layers) {
    if (!layer.enabled || !layer.input || *layer.input == key) continue;
    if (without && without->count(*layer.input)) continue;
    const Placement placed = positionMatrix(layer.position, width_, height_, layer.cropping);
    CpuCell c;
    if (!cpuCellAt(*layer.input, placed, layer.position, layer.border, depth + 1, width, height,
                   c)) {
      layers.clear();
      return false;
    }
    if (c.cell.right > c.cell.left) layers.push_back(c);
  }
  return true;
}

std::shared_ptr<QByteArray> Compositor::cpuFillBuffer(qsizetype bytes) {
  // A buffer the device no longer holds, else a new one. A frame may fill
  // many targets (the program, the multiview, monitors and thumbnails), so
  // enough are kept for all of them; past that the oldest one free goes.
  for (auto& b : cpuFills_)
    if (b.use_count() == 1 && b->size() == bytes) {
      // The last other holder (a capture or delay worker reading it) let it
      // go on its own thread, by a releasing decrement of the holders'
      // count. A hold taken and given back reads that count by acquiring
      // read-modify-writes (use_count() alone orders nothing), so what the
      // worker read comes before what is written now.
      { [[maybe_unused]] const std::shared_ptr<QByteArray> hold = b; }
      opaqueFills_.erase(b.get());
      return b;
    }
  constexpr std::size_t kKept = 32;
  if (cpuFills_.size() >= kKept) {
    auto unused = std::find_if(cpuFills_.begin(), cpuFills_.end(),
                               [](auto& b) { return b.use_count() == 1; });
    if (unused == cpuFills_.end()) unused = cpuFills_.begin();
    opaqueFills_.erase(unused->get());
    cpuFills_.erase(unused);
  }
  return cpuFills_.emplace_back(std::make_shared<QByteArray>(bytes, Qt::Uninitialized));
}

bool Compositor::fillScaledFromCpu(RenderTarget& target, const VideoFrame& frame,
                                   const InputState& input, const std::vector<CpuCell>& layers,
                                   const Placement* placed, bool clearOpaque,
                                   const CpuEffects& effects, bool blursOverBlack) {
  Gpu* device = gpu();
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_) return false;
  const bool premultiplied = input.colourAdjust.premultiplied;
  const PlanesBlock block =
      planesBlock(SourceConversion::convertBlock(frame, premultiplied, convertYuvRange_),
                  programFormat(frame.format, premultiplied, frame.opaque));
  const int width = target.width, height = target.height, stride = width * 4;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  const ScaledCell cell =
      placed ? cellIn(*placed, width, height)
             : ScaledCell{0, 0, double(width), double(height), 0, 0, width, height};
  const bool bars = cell.left > 0 || cell.top > 0 || cell.right < width || cell.bottom < height;
  // Blurred, the layers go over the picture once its blurs are done.
  const bool blurred = !effects.blurs.empty();
  const std::uint32_t barPixel = clearOpaque ? 0xff000000u : 0u;  // black, as RGBA bytes
  const auto rows = [&](int first, int last) {
    if (bars) {
      // What the picture leaves of each row is the target's clear.
      for (int r = first; r < last; ++r) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(stride) * (height - 1 - r));
        const bool inside = r >= cell.top && r < cell.bottom && cell.right > cell.left;
        std::fill(row, row + (inside ? cell.left : width), barPixel);
        if (inside) std::fill(row + cell.right, row + width, barPixel);
      }
    }
    const int top = std::max(first, cell.top), bottom = std::min(last, cell.bottom);
    if (top < bottom && cell.right > cell.left)
      planesToRgbaScaled(frame, block, cell, height, top - cell.top, bottom - cell.top, out,
                         stride);
    pixelEffectRows(effects.points.front(), out, stride, width, height - last, height - first);
    if (blurred) return;
    drawCpuCells(layers, first, last, out, stride, height);
  };
  inBandsOfPicture(width, height, rows);
  if (blurred) blursFromCpu(effects, 0, layers, out, stride, width, height, blursOverBlack);
  // The frame's pixels and its layers' (each a YUV frame) are all written
  // opaque, and so are bars of opaque black; a mask takes alpha away, and a
  // blur mixes in what lies around.
  return passFromCpu(target, buffer, stride,
                     (!bars || clearOpaque) && !blurred && !effects.masks() &&
                         std::all_of(layers.begin(), layers.end(),
                                     [](const CpuCell& c) { return c.keepsOpaque(); }));
}

namespace {

// One channel of a premultiplied colour of `level` and `alpha` (0 to 1)
// over a level, rounded as a blended draw writes it.
inline std::uint8_t blendedLevel(float level, float alpha, std::uint8_t under) {
  return static_cast<std::uint8_t>(
      std::lround(std::clamp(level * 255 + under * (1 - alpha), 0.f, 255.f)));
}

// A premultiplied colour blended over each level a channel can have: the
// level at place 256 * channel + the level under it.
using FillLevels = std::array<std::uint8_t, 1024>;

FillLevels fillLevels(const std::array<float, 4>& colour) {
  FillLevels levels{};
  for (std::size_t c = 0; c < 4; ++c)
    for (int under = 0; under < 256; ++under)
      levels[256 * c + std::size_t(under)] =
          blendedLevel(colour[c], colour[3], static_cast<std::uint8_t>(under));
  return levels;
}

// The rows `first` to `last` (top down) of a rectangle's colour blended
// over a target of `height` rows, bottom row first in memory, each channel
// looked up in the colour's levels.
void blendCpuFill(const QRect& r, const FillLevels& levels, int first, int last, std::uint8_t* out,
                  int stride, int height) {
  for (int row = std::max(first, r.top()); row < std::min(last, r.top() + r.height()); ++row) {
    std::uint8_t* p = out + static_cast<std::ptrdiff_t>(stride) * (height - 1 - row) + 4 * r.left();
    for (int x = 0; x < r.width(); ++x, p += 4)
      for (std::size_t c = 0; c < 4; ++c) p[c] = levels[256 * c + p[c]];
  }
}

// The overlay's premultiplied pixels over the target inside `r`, rows top
// down from `first` to `last`: each channel its own plus the target's times
// what the overlay's alpha leaves, rounded.
void blendOverlayRows(const QImage& overlay, const QRect& r, int first, int last, std::uint8_t* out,
                      int stride, int height) {
  for (int row = std::max(first, r.top()); row < std::min(last, r.top() + r.height()); ++row) {
    std::uint8_t* p = out + static_cast<std::ptrdiff_t>(stride) * (height - 1 - row) + 4 * r.left();
    overRow(overlay.constScanLine(row) + 4 * r.left(), p, p, r.width(), 255);
  }
}

}  // namespace

bool Compositor::multiviewFromCpu(RenderTarget& target, const std::array<float, 4>& background,
                                  const std::vector<CpuCell>& cells,
                                  const std::vector<CpuFill>& fills, const QImage* overlay,
                                  const std::vector<QRect>& overlayRects) {
  Gpu* device = gpu();
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_) return false;
  const int width = target.width, height = target.height, stride = width * 4;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  // The colour as a clear writes it, one level per 1/255.
  const auto level = [&](int i) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(background[static_cast<std::size_t>(i)], 0.f, 1.f) * 255));
  };
  const std::uint32_t fill = level(0) | level(1) << 8 | level(2) << 16 | level(3) << 24;
  // One row of the background, copied into every row where no cell goes
  // (a cell writes every pixel of its rectangle): a copy of memory runs
  // many pixels at a time, where a fill of words went one by one.
  const std::vector<std::uint32_t> backgroundRow(static_cast<std::size_t>(width), fill);
  // Each fill's levels worked out once a picture, not once a pixel: the
  // meters of a cell share a few colours.
  std::vector<FillLevels> levels(fills.size());
  for (std::size_t i = 0; i < fills.size(); ++i) {
    std::size_t same = 0;
    while (same < i && fills[same].colour != fills[i].colour) ++same;
    levels[i] = same < i ? levels[same] : fillLevels(fills[i].colour);
  }
  // Rows top down, the target's bottom row first in memory.
  inPieces(height, 32, [&](int first, int last) {
    std::vector<std::pair<int, int>> covered;
    for (int r = first; r < last; ++r) {
      std::uint8_t* line = out + static_cast<std::ptrdiff_t>(stride) * (height - 1 - r);
      cellSpans(cells, r, width, covered);
      int from = 0;
      for (const auto& [left, right] : covered) {
        if (left > from)
          std::memcpy(line + 4 * from, backgroundRow.data(), std::size_t(left - from) * 4);
        from = std::max(from, right);
      }
      if (from < width)
        std::memcpy(line + 4 * from, backgroundRow.data(), std::size_t(width - from) * 4);
    }
    drawCpuCells(cells, first, last, out, stride, height);
    for (std::size_t i = 0; i < fills.size(); ++i)
      blendCpuFill(fills[i].pixels, levels[i], first, last, out, stride, height);
    if (overlay)
      for (const QRect& r : overlayRects)
        blendOverlayRows(*overlay, r, first, last, out, stride, height);
  });
  return passFromCpu(target, buffer, stride, false);
}

bool Compositor::scaledFromCpu(RenderTarget& target, const QByteArray& rgba, int fromStride,
                               int fromWidth, int fromHeight) {
  Gpu* device = gpu();
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_) return false;
  const int width = target.width, height = target.height, stride = width * 4;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  const ScaledCell cell{0, 0, double(width), double(height), 0, 0, width, height};
  const auto rows = [&](int first, int last) {
    rgbaScaled(reinterpret_cast<const std::uint8_t*>(rgba.constData()), fromWidth, fromHeight,
               fromStride, cell, height, first, last, out, stride);
  };
  inBandsOfPicture(width, height, rows);
  return passFromCpu(target, buffer, stride, false);
}

namespace {

// Whether every pixel of a row of RGBA words has full alpha.
BRV_VECTOR_LOOP bool opaqueRow(const std::uint32_t* row, int width) {
  std::uint32_t all = 0xFF000000u;
  for (int x = 0; x < width; ++x) all &= row[x];
  return all == 0xFF000000u;
}

}  // namespace

BRV_VECTOR_LOOP void overBlackRow(const std::uint32_t* from, std::uint32_t* to, int width) {
  for (int x = 0; x < width; ++x) to[x] = from[x] | 0xFF000000u;
}

BRV_VECTOR_LOOP void bgraToRgbaRow(std::uint32_t* row, int width, std::uint32_t alpha) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = row[x];
    // Little-endian words: the first byte is the low one.
    row[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | alpha;
  }
}

bool Compositor::overBlackFromCpu(RenderTarget& target, const GpuTex& picture) {
  if (!target.tex || target.format != TexFormat::RGBA8) return false;
  const int width = target.width, height = target.height;
  int fromStride = 0;
  std::shared_ptr<const QByteArray> pixels = cpuPixels(&picture, width, height, &fromStride);
  if (!pixels || fromStride % 4 != 0) return false;
  const auto* from = reinterpret_cast<const std::uint32_t*>(pixels->constData());
  const int words = fromStride / 4;
  // A picture the CPU made opaque is known to be; another is tested.
  std::atomic<bool> opaque{opaqueFills_.count(pixels.get()) > 0};
  if (!opaque) {
    opaque = true;
    inBands(height, [&](int first, int last) {
      for (int r = first; r < last && opaque.load(std::memory_order_relaxed); ++r)
        if (!opaqueRow(from + std::ptrdiff_t(words) * r, width)) opaque = false;
    });
  }
  if (opaque) {
    if (gpu()->beginPassFrom(target, std::move(pixels), fromStride)) return true;
    cpuFillRefused_ = true;
    return false;
  }
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(width) * 4 * height);
  auto* to = reinterpret_cast<std::uint32_t*>(buffer->data());
  inBands(height, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      overBlackRow(from + std::ptrdiff_t(words) * r, to + std::ptrdiff_t(width) * r, width);
  });
  return passFromCpu(target, buffer, width * 4, true);
}

bool Compositor::rgbaFillFromCpu(RenderTarget& target, const VideoFrame& frame, bool opaque,
                                 const std::vector<CpuCell>& layers, bool straight,
                                 const CpuEffects& effects, bool blursOverBlack) {
  Gpu* device = gpu();
  const bool bgra = frame.format == PixFmt::BgraPremultiplied || frame.format == PixFmt::Bgra;
  const bool packed =
      bgra || frame.format == PixFmt::RgbaPremultiplied || frame.format == PixFmt::Rgba;
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_ || !packed ||
      !frame.data[0] || frame.pixelBuffer || frame.cudaContext ||
      frame.stride[0] < frame.width * 4 || frame.width <= 0 || frame.height <= 0)
    return false;
  const int width = target.width, height = target.height, stride = width * 4;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  // The scaler reads rows bottom first: a frame stored top row first is
  // read from its last row back.
  const std::ptrdiff_t rowBytes = frame.stride[0];
  const std::uint8_t* bottom =
      frame.topDown ? frame.data[0] + rowBytes * (frame.height - 1) : frame.data[0];
  const int fromStride = static_cast<int>(frame.topDown ? -rowBytes : rowBytes);
  const ScaledCell cell{0, 0, double(width), double(height), 0, 0, width, height};
  // At its own size each pixel centre samples one texel: the rows as they are.
  const bool ownSize = frame.width == width && frame.height == height;
  // Blurred, the layers go over the picture once its blurs are done.
  const bool blurred = !effects.blurs.empty();
  // Straight alpha is premultiplied texel by texel before any filtering.
  const auto rows = [&](int first, int last) {
    if (ownSize)
      for (int r = first; r < last; ++r) {
        const std::uint8_t* row = bottom + std::ptrdiff_t(fromStride) * (height - 1 - r);
        std::uint8_t* line = out + std::ptrdiff_t(stride) * (height - 1 - r);
        if (straight)
          premultipliedRow(row, line, width);
        else
          std::memcpy(line, row, std::size_t(stride));
      }
    else
      rgbaScaled(bottom, frame.width, frame.height, fromStride, cell, height, first, last, out,
                 stride, false, straight);
    // Scaled channel by channel, BGRA stays BGRA until it is turned.
    if (opaque || bgra)
      for (int r = first; r < last; ++r) {
        auto* line =
            reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(stride) * (height - 1 - r));
        if (bgra)
          bgraToRgbaRow(line, width, opaque ? 0xFF000000u : 0u);
        else if (opaque)
          overBlackRow(line, line, width);
      }
    pixelEffectRows(effects.points.front(), out, stride, width, height - last, height - first);
    if (blurred) return;
    drawCpuCells(layers, first, last, out, stride, height);
  };
  inBandsOfPicture(width, height, rows);
  if (blurred) blursFromCpu(effects, 0, layers, out, stride, width, height, blursOverBlack);
  // Its layers are YUV frames, written opaque; a mask takes alpha away, and
  // a blur mixes in what lies around.
  return passFromCpu(target, buffer, stride,
                     opaque && !blurred && !effects.masks() &&
                         std::all_of(layers.begin(), layers.end(),
                                     [](const CpuCell& c) { return c.keepsOpaque(); }));
}

void Compositor::blursFromCpu(const CpuEffects& effects, std::size_t from,
                              const std::vector<CpuCell>& layers, std::uint8_t* out, int stride,
                              int width, int height, bool overBlack) {
  cpuBlurs(effects, from, out, stride, width, height, overBlack);
  if (layers.empty() && effects.points.back().empty()) return;
  // Rows top down, the band's last row in memory first.
  const auto rows = [&](int first, int last) {
    pixelEffectRows(effects.points.back(), out, stride, width, height - last, height - first);
    drawCpuCells(layers, first, last, out, stride, height);
  };
  inBandsOfPicture(width, height, rows);
}

bool Compositor::fillFromCpu(RenderTarget& target, const VideoFrame& frame, const InputState& input,
                             const ProcessBlock* processing, const CpuEffects& effects,
                             bool overBlack, const std::vector<CpuCell>& layers) {
  const std::vector<CpuBlur>& blurs = effects.blurs;
  const std::vector<std::vector<PixelEffect>>& points = effects.points;
  Gpu* device = gpu();
  if (!device || !target.tex || target.format != TexFormat::RGBA8 || cpuFillRefused_) return false;
  const bool premultiplied = input.colourAdjust.premultiplied;
  const int format = programFormat(frame.format, premultiplied, frame.opaque);
  const PlanesBlock block =
      planesBlock(SourceConversion::convertBlock(frame, premultiplied, convertYuvRange_), format);
  const int width = target.width, height = target.height, stride = width * 4;
  const qsizetype bytes = qsizetype(stride) * height;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(bytes);
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  // The first blur, unless over a reduced copy, blurred across into
  // `across` as the rows are made and back down into `out`; the others
  // follow over the whole picture.
  const bool fused = !blurs.empty() && blurs.front().divisor == 1;
  std::uint8_t* const across = fused ? cpuBlurScratch(static_cast<std::size_t>(bytes)) : nullptr;
  // Over black without effects, alpha goes to full; the conversion's is full
  // already, only the processing (a key) lowers it. With effects, each blur
  // over the whole picture puts it there as the device's does, and a table
  // or a mask leaves it as it finds it.
  const bool opaqueNow = overBlack && effects.none() && processing;
  const auto down = [&](int r) {
    cpuBlurRowDown(blurs.front(), across, stride, width, height, r, overBlack, out);
  };
  // The rows of a band that the first blur takes down while the band's own
  // rows are in the cache: those whose rows above and below are all the
  // band's (or past the picture's edge). The band's first and last taps
  // rows wait until every band has blurred its rows across.
  const int taps = fused ? blurs.front().down.taps : 0;
  const auto ownRows = [&](int first, int last) {
    const int lo = first == 0 ? 0 : first + taps, hi = last == height ? last : last - taps;
    return lo < hi ? std::pair{lo, hi} : std::pair{last, last};
  };
  // Unprocessed, unblurred and unmasked, the frame's pixels and its layers'
  // (each a YUV frame) are all written opaque; a colour table keeps alpha.
  const bool opaque =
      !processing && blurs.empty() && !effects.masks() &&
      std::all_of(layers.begin(), layers.end(), [](const CpuCell& c) { return c.keepsOpaque(); });
  // The program's NV12 for a capture of it due this frame, each band's rows
  // converted as soon as they are drawn, as the capture's workers would
  // convert the whole picture.
  std::uint8_t* nv12 = nullptr;
  if (programNv12Buffer_ && opaque && target.tex == program_.tex && width == width_ &&
      height == height_ && !(width & 1) && !(height & 1)) {
    programNv12_ = programNv12Buffer_->takeSpare();
    programNv12_.resize(captureBytes(width, height, CaptureFormat::Nv12));
    nv12 = programNv12_.data();
  }
  // Unprocessed and unblurred, the pixels the layers cover are not
  // converted: each layer writes every pixel of its rectangle over them.
  std::vector<PixelRect> covered;
  if (!processing && blurs.empty())
    for (const CpuCell& c : layers) {
      const ScaledCell& cell = c.cell;
      if (c.turned) continue;  // it writes only some of its rectangle's pixels
      if (cell.width <= 0 || cell.height <= 0 || cell.left >= cell.right || cell.top >= cell.bottom)
        continue;
      // Rows top down in the cell, in memory order (bottom row first) here.
      covered.push_back({cell.left, height - cell.bottom, cell.right, height - cell.top});
    }
  // The picture, processed and, for the first blur, blurred across and
  // down as far as the band's rows reach.
  inBands(height, [&](int first, int last) {
    int next = ownRows(first, last).first;
    const int own = ownRows(first, last).second;
    for (int row = first; row < last; row += kChunkRows) {
      const int end = std::min(row + kChunkRows, last);
      std::uint8_t* rows = out + static_cast<std::ptrdiff_t>(stride) * row;
      planesToRgbaAround(frame, block, row, end, covered, out, stride);
      if (processing) processRows(*processing, rows, width, end - row, stride);
      pixelEffectRows(points.front(), out, stride, width, row, end);
      for (int r = row; r < end; ++r) {
        std::uint8_t* line = out + static_cast<std::ptrdiff_t>(stride) * r;
        if (fused)
          blurRowAcross(line, width, blurs.front().across,
                        across + static_cast<std::ptrdiff_t>(stride) * r);
        else if (opaqueNow)
          for (int x = 0; x < width; ++x) {
            // A word at a time (alpha the high byte), so the loop vectorises.
            std::uint32_t pixel;
            std::memcpy(&pixel, line + 4 * x, 4);
            pixel |= 0xFF000000u;
            std::memcpy(line + 4 * x, &pixel, 4);
          }
      }
      // A row's own line is blurred across by now, so it may be replaced.
      for (; fused && next < own && (next + taps < end || end == height); ++next) down(next);
      // With the program's NV12 made beside it, the layers go over the
      // chunk's rows (top down) and its NV12 rows follow while all are in
      // the cache: a chunk starts on an even row, and so its picture rows.
      if (nv12) {
        drawCpuCells(layers, height - end, height - row, out, stride, height);
        convertNv12Rows(out, nv12, width, height, height - end, height - row, true);
      }
    }
    // Else unblurred, the layers go over the band's rows (top down, the
    // band's last row in memory first) while they are near in the cache: a
    // band at a time, as each call works out where its columns sample the
    // layer.
    if (blurs.empty() && !nv12)
      drawCpuCells(layers, height - last, height - first, out, stride, height);
  });
  if (fused)
    inBands(height, [&](int first, int last) {
      const auto [lo, hi] = ownRows(first, last);
      for (int r = first; r < lo; ++r) down(r);
      for (int r = std::max(hi, first); r < last; ++r) down(r);
    });
  if (!blurs.empty())
    blursFromCpu(effects, fused ? 1 : 0, layers, out, stride, width, height, overBlack);
  if (nv12) programNv12From_ = buffer.get();
  return passFromCpu(target, buffer, stride, opaque);
}

}  // namespace brv::render
