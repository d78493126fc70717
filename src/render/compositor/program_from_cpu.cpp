// The program's steps on the CPU where the renderer is software: a fade
// between two pictures the CPU made, an input over the whole frame and the
// fade to black blended into the pixels the program's pass started from, so that the program's
// picture, and with it its captures, monitors and multiview cell, stays the CPU's instead of being
// drawn over, copied and read back by the device.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/compositor/blend_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/turned_pictures.h"
#include "render/compositor/vector_loop.h"
#include "render/gpu/colour.h"

namespace brv::render {

namespace {

// A row of RGBA darkened towards black by `level` (0 to 255), alpha kept.
BRV_VECTOR_LOOP void towardsBlackRow(const std::uint8_t* from, std::uint8_t* out, int width,
                                     std::uint32_t level) {
  const std::uint32_t keep = 255 - level;
  // A word a pixel, its channels in 16-bit lanes, so that the loop is 32-bit
  // lanes throughout.
  for (int x = 0; x < width; ++x) {
    std::uint32_t p = 0;
    std::memcpy(&p, from + 4 * x, 4);
    const std::uint32_t v = lanesTimes(p & 0x00ff00ffu, keep) |
                            (lanesTimes((p >> 8) & 0xffu, keep) << 8) | (p & 0xff000000u);
    std::memcpy(out + 4 * x, &v, 4);
  }
}

// A picture in picture's opacity, border band and rounded edge as the Blit
// program draws them, over the picture's opaque pixels already in `out`
// (rows top down from `first` to `last`, stored bottom row first): near the
// edge each pixel is mixed towards the border colour and cut by the edge's
// one-pixel smooth step, then taken at `opacity` and blended over `under`.
// Pixels further inside than the border, its smooth step and the radius
// are the picture's own, blended over `under` only below full opacity.
void cellOverRows(const ScaledCell& cell, float sizeX, float sizeY, const Border& border,
                  const std::array<float, 3>& colour, float opacity, int first, int last,
                  const std::uint8_t* under, int underStride, std::uint8_t* out, int stride,
                  int height) {
  const auto width = static_cast<float>(border.thickness);
  const auto radius = static_cast<float>(border.radius);
  const bool edged = width > 0 || radius > 0;
  const float reach = width + 1 + radius;
  const float halfX = sizeX / 2, halfY = sizeY / 2;
  const auto level = static_cast<std::uint32_t>(std::lround(opacity * 255));
  const auto across = [&](int x) {
    return ((static_cast<float>(x) + 0.5f - static_cast<float>(cell.x)) /
                static_cast<float>(cell.width) -
            0.5f) *
           sizeX;
  };
  for (int r = std::max(first, cell.top); r < std::min(last, cell.bottom); ++r) {
    const float py = ((static_cast<float>(r) + 0.5f - static_cast<float>(cell.y)) /
                          static_cast<float>(cell.height) -
                      0.5f) *
                     sizeY;
    std::uint8_t* o = out + std::ptrdiff_t(stride) * (height - 1 - r);
    const std::uint8_t* u = under + std::ptrdiff_t(underStride) * (height - 1 - r);
    const auto pixel = [&](int x) {
      const float qx = std::abs(across(x)) - halfX + radius, qy = std::abs(py) - halfY + radius;
      const float d = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) +
                      std::min(std::max(qx, qy), 0.f) - radius;
      const float inside = (1 - smoothStep(-1, 0, d)) * opacity;
      const float edge = width > 0 ? smoothStep(-1, 0, d + width) : 0.f;
      std::uint8_t* p = o + 4 * x;
      for (int c = 0; c < 3; ++c) {
        const float picture = p[c] / 255.f * (1 - edge) + colour[std::size_t(c)] * edge;
        const float v = picture * inside + u[4 * x + c] / 255.f * (1 - inside);
        p[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
      }
      const float a = inside + u[4 * x + 3] / 255.f * (1 - inside);
      p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255));
    };
    // The edge's pixels: the whole row near the top and bottom, else the
    // runs at its two ends.
    int inFrom = cell.left, inTo = cell.right;
    if (edged && halfY - std::abs(py) < reach) {
      for (int x = cell.left; x < cell.right; ++x) pixel(x);
      continue;
    }
    if (edged) {
      for (; inFrom < cell.right && halfX - std::abs(across(inFrom)) < reach; ++inFrom)
        pixel(inFrom);
      for (; inTo > inFrom && halfX - std::abs(across(inTo - 1)) < reach; --inTo) pixel(inTo - 1);
    }
    if (level < 255 && inTo > inFrom)
      overRow(o + 4 * inFrom, u + 4 * inFrom, o + 4 * inFrom, inTo - inFrom, level);
  }
}

// Two lanes of sums up to 510 each, held at 255.
inline std::uint32_t lanesHeld(std::uint32_t sum) {
  const std::uint32_t past = (sum >> 8) & 0x00010001u;
  return (sum | (past * 0xffu)) & 0x00ff00ffu;
}

}  // namespace

BRV_VECTOR_LOOP void overRow(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out,
                             int width, std::uint32_t opacity) {
  // Each pixel as two words of two 16-bit lanes (red and blue, alpha and
  // green), so that the loop is 32-bit lanes throughout.
  for (int x = 0; x < width; ++x) {
    std::uint32_t o = 0, u = 0;
    std::memcpy(&o, over + 4 * x, 4);
    std::memcpy(&u, under + 4 * x, 4);
    std::uint32_t orb = o & 0x00ff00ffu, oag = (o >> 8) & 0x00ff00ffu;
    if (opacity != 255) {
      orb = lanesTimes(orb, opacity);
      oag = lanesTimes(oag, opacity);
    }
    const std::uint32_t keep = 255 - (oag >> 16);
    const std::uint32_t rb = lanesHeld(orb + lanesTimes(u & 0x00ff00ffu, keep));
    const std::uint32_t ag = lanesHeld(oag + lanesTimes((u >> 8) & 0x00ff00ffu, keep));
    const std::uint32_t v = rb | (ag << 8);
    std::memcpy(out + 4 * x, &v, 4);
  }
}

// A row of `bytes` channels taken at `weight` (0 to 65536) of themselves,
// rounded to the nearest.
BRV_VECTOR_LOOP void partRow(const std::uint8_t* from, std::uint8_t* out, int bytes,
                             std::uint32_t weight) {
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>((from[i] * weight + 32768) >> 16);
}

BRV_VECTOR_LOOP void mixRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                            int bytes, std::uint32_t weight) {
  const std::uint32_t rest = 65536 - weight;
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>((a[i] * rest + b[i] * weight + 32768) >> 16);
}

std::shared_ptr<const QByteArray> Compositor::cpuPixels(const GpuTex* picture, int width,
                                                        int height, int* stride) const {
  Gpu* device = gpu();
  if (!device || !cpuPictures_ || cpuFillRefused_ || !picture || picture->width != width ||
      picture->height != height || picture->format != TexFormat::RGBA8)
    return nullptr;
  std::shared_ptr<const QByteArray> pixels = device->pendingFill(picture, stride);
  if (!pixels || *stride < width * 4 || pixels->size() < qsizetype(*stride) * height)
    return nullptr;
  return pixels;
}

std::shared_ptr<const QByteArray> Compositor::cpuPixelsOrTransparent(const GpuTex& picture,
                                                                     int width, int height,
                                                                     int* stride) {
  if (&picture != empty_.tex) return cpuPixels(&picture, width, height, stride);
  const qsizetype bytes = qsizetype(width) * 4 * height;
  if (!transparentPixels_ || transparentPixels_->size() != bytes)
    transparentPixels_ = std::make_shared<const QByteArray>(bytes, '\0');
  *stride = width * 4;
  return transparentPixels_;
}

bool Compositor::passFromCpu(RenderTarget& target, const std::shared_ptr<const QByteArray>& buffer,
                             int stride, bool opaque) {
  if (opaque) opaqueFills_.insert(buffer.get());
  if (gpu()->beginPassFrom(target, buffer, stride)) return true;
  cpuFillRefused_ = true;
  return false;
}

bool Compositor::fadeBetweenFromCpu(RenderTarget& target, const GpuTex& a, const GpuTex& b,
                                    double position) {
  const int width = target.width, height = target.height, stride = width * 4;
  int aStride = 0, bStride = 0;
  if (!target.tex || target.format != TexFormat::RGBA8) return false;
  const std::shared_ptr<const QByteArray> from = cpuPixels(&a, width, height, &aStride);
  const std::shared_ptr<const QByteArray> to =
      from ? cpuPixels(&b, width, height, &bStride) : nullptr;
  if (!to) return false;
  const auto weight =
      static_cast<std::uint32_t>(std::lround(std::clamp(position, 0.0, 1.0) * 65536));
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* pa = reinterpret_cast<const std::uint8_t*>(from->constData());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(to->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  inBands(height, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      mixRow(pa + std::ptrdiff_t(aStride) * r, pb + std::ptrdiff_t(bStride) * r,
             out + std::ptrdiff_t(stride) * r, stride, weight);
  });
  // Two opaque pictures mix into an opaque one.
  return passFromCpu(target, buffer, stride,
                     opaqueFills_.count(from.get()) && opaqueFills_.count(to.get()));
}

bool Compositor::overlayFromCpu(RenderTarget& target, const GpuTex& picture, float opacity,
                                double part) {
  const int width = target.width, height = target.height, stride = width * 4;
  int underStride = 0, overStride = 0;
  const std::shared_ptr<const QByteArray> under =
      cpuPixels(target.tex, width, height, &underStride);
  const std::shared_ptr<const QByteArray> over =
      under ? cpuPixels(&picture, width, height, &overStride) : nullptr;
  if (!over) return false;
  const auto level = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.f, 1.f) * 255));
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* o = reinterpret_cast<const std::uint8_t*>(over->constData());
  const auto* u = reinterpret_cast<const std::uint8_t*>(under->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  const auto weight = static_cast<std::uint32_t>(std::lround(std::clamp(part, 0.0, 1.0) * 65536));
  // Both pictures are stored as the target is, bottom row first.
  inBands(height, [&](int first, int last) {
    thread_local std::vector<std::uint8_t> taken;
    if (weight < 65536) taken.resize(std::size_t(stride));
    for (int r = first; r < last; ++r) {
      const std::uint8_t* row = o + std::ptrdiff_t(overStride) * r;
      if (weight < 65536) {
        partRow(row, taken.data(), stride, weight);
        row = taken.data();
      }
      overRow(row, u + std::ptrdiff_t(underStride) * r, out + std::ptrdiff_t(stride) * r, width,
              level);
    }
  });
  // Over an opaque picture the result is opaque.
  return passFromCpu(target, buffer, stride, opaqueFills_.count(under.get()) > 0);
}

bool Compositor::pipFromCpu(RenderTarget& target, const std::string& key, const Placement& placed,
                            const Position& position, const Border& border, float opacity) {
  const int width = target.width, height = target.height, stride = width * 4;
  int fromStride = 0;
  const std::shared_ptr<const QByteArray> from = cpuPixels(target.tex, width, height, &fromStride);
  std::vector<CpuCell> cells(1);
  // The picture is drawn as a plain cell; its border and rounded edge go
  // over it after. A picture in picture is drawn without a tilt.
  Position untilted = position;
  untilted.rotateX = untilted.rotateY = 0;
  if (!from || !cpuCellAt(key, placed, untilted, Border{}, 0, width, height, cells[0]))
    return false;
  if (cells[0].cell.right <= cells[0].cell.left) cells.clear();
  // A turned one is drawn with its opacity and edge in one go.
  const TurnedQuad* turned = cells.empty() ? nullptr : cells[0].turned.get();
  // The rectangle the picture is drawn in, where its edge lies: the cell's
  // own place unless the picture is cropped.
  const ScaledCell quad = turned ? ScaledCell{} : cellIn(placed, width, height);
  const bool edged = border.thickness > 0 || border.radius > 0;
  const bool over = !cells.empty() && (edged || opacity < 1);
  const std::array<float, 3> colour = edged ? hexToRgb(border.colour) : std::array<float, 3>{};
  const auto level = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.f, 1.f) * 255));
  // With an edge the device draws the frame converted (Blit, not Planes)
  // and filters that picture's pixels, clamped to whole levels before they
  // are filtered: so does the CPU, the whole frame converted first (rows
  // bottom first, read with the texture rectangle as the placement gives
  // it).
  thread_local std::vector<std::uint8_t> converted;
  SampledPicture picture;
  TurnedQuad convertedQuad;
  if (!cells.empty() && edged) {
    const VideoFrame& frame = *cells[0].frame;
    const int rowBytes = frame.width * 4;
    converted.resize(std::size_t(rowBytes) * std::size_t(frame.height));
    // (The band threads reach it through the pointer: it is this thread's.)
    std::uint8_t* const rows = converted.data();
    inBands(frame.height, [&](int first, int last) {
      planesToRgba(frame, cells[0].block, first, last, rows, rowBytes);
    });
    picture = {rows, rowBytes, frame.width, frame.height};
    if (turned) {
      convertedQuad = *turned;
      convertedQuad.uv = placed.uv;
    }
  }
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* f = reinterpret_cast<const std::uint8_t*>(from->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  inBands(height, [&](int first, int last) {
    // Rows top down, stored bottom row first.
    for (int r = first; r < last; ++r)
      std::memcpy(out + std::ptrdiff_t(stride) * (height - 1 - r),
                  f + std::ptrdiff_t(fromStride) * (height - 1 - r), std::size_t(stride));
    if (turned) {
      const TurnedEdge edge{placed.drawnWidth,
                            placed.drawnHeight,
                            static_cast<float>(border.thickness),
                            static_cast<float>(border.radius),
                            colour,
                            std::clamp(opacity, 0.f, 1.f)};
      if (edged)
        turnedRows(picture, convertedQuad, height - last, height - first, out, stride, f,
                   fromStride, level, &edge);
      else
        turnedRows(*cells[0].frame, cells[0].block, *turned, height - last, height - first, out,
                   stride, f, fromStride, level);
      return;
    }
    if (edged && !cells.empty()) {
      const ScaledCell& cell = cells[0].cell;
      rgbaScaled(picture.pixels, picture.width, picture.height, picture.stride, cell, height,
                 first - cell.top, last - cell.top, out, stride);
    } else {
      drawCpuCells(cells, first, last, out, stride, height);
    }
    if (over)
      cellOverRows(quad, placed.drawnWidth, placed.drawnHeight, border, colour,
                   std::clamp(opacity, 0.f, 1.f), first, last, f, fromStride, out, stride, height);
  });
  // The cell is an opaque YUV frame, its edge and any part opacity blended
  // over what was there.
  return passFromCpu(target, buffer, stride, opaqueFills_.count(from.get()) > 0);
}

bool Compositor::fadeFromCpu(RenderTarget& target, double level) {
  const int width = target.width, height = target.height, stride = width * 4;
  int fromStride = 0;
  const std::shared_ptr<const QByteArray> from = cpuPixels(target.tex, width, height, &fromStride);
  if (!from) return false;
  const auto black = static_cast<std::uint32_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255));
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* f = reinterpret_cast<const std::uint8_t*>(from->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  inBands(height, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      towardsBlackRow(f + std::ptrdiff_t(fromStride) * r, out + std::ptrdiff_t(stride) * r, width,
                      black);
  });
  // The fade keeps alpha as it is.
  return passFromCpu(target, buffer, stride, opaqueFills_.count(from.get()) > 0);
}

}  // namespace brv::render
