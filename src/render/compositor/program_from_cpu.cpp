// The program's steps on the CPU where the renderer is software: a fade
// between two pictures the CPU made, an input over the whole frame and the
// fade to black blended into the pixels the program's pass started from, so that the program's
// picture, and with it its captures, monitors and multiview cell, stays the CPU's instead of being
// drawn over, copied and read back by the device.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/compositor/blend_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// x / 255 rounded to the nearest, for x up to 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// A row of RGBA darkened towards black by `level` (0 to 255), alpha kept.
BRV_VECTOR_LOOP void towardsBlackRow(const std::uint8_t* from, std::uint8_t* out, int width,
                                     std::uint32_t level) {
  const std::uint32_t keep = 255 - level;
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c)
      out[4 * x + c] = static_cast<std::uint8_t>(div255(from[4 * x + c] * keep));
    out[4 * x + 3] = from[4 * x + 3];
  }
}

}  // namespace

BRV_VECTOR_LOOP void overRow(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out,
                             int width, std::uint32_t opacity) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t a = opacity == 255 ? over[4 * x + 3] : div255(over[4 * x + 3] * opacity);
    const std::uint32_t keep = 255 - a;
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t s = opacity == 255 ? over[4 * x + c] : div255(over[4 * x + c] * opacity);
      out[4 * x + c] =
          static_cast<std::uint8_t>(std::min(255u, s + div255(under[4 * x + c] * keep)));
    }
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
                            const Position& position, const Border& border) {
  const int width = target.width, height = target.height, stride = width * 4;
  int fromStride = 0;
  const std::shared_ptr<const QByteArray> from = cpuPixels(target.tex, width, height, &fromStride);
  std::vector<CpuCell> cells(1);
  if (!from || !cpuCellAt(key, placed, position, border, 0, width, height, cells[0])) return false;
  if (cells[0].cell.right <= cells[0].cell.left) cells.clear();
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* f = reinterpret_cast<const std::uint8_t*>(from->constData());
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  inBands(height, [&](int first, int last) {
    // Rows top down, stored bottom row first.
    for (int r = first; r < last; ++r)
      std::memcpy(out + std::ptrdiff_t(stride) * (height - 1 - r),
                  f + std::ptrdiff_t(fromStride) * (height - 1 - r), std::size_t(stride));
    drawCpuCells(cells, first, last, out, stride, height);
  });
  // The cell is an opaque YUV frame.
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
