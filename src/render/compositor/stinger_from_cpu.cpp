// A stinger's steps on the CPU where the renderer is software: the incoming
// picture seen through the stinger's track matte and the stinger's own
// picture, blended in order over a picture the CPU made, as the transition
// program's matte codes and the Blit program draw them, so that the program
// stays the CPU's through the whole stinger.
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/compositor/blend_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// 2^24 - 1 split by 255: a channel level times it is that level's share of
// full scale in 24 bits.
constexpr std::uint32_t kFullShare = 65793;
// The luma weights (0.2126, 0.7152, 0.0722) of kFullShare, summing to it,
// so that white's luma is full scale exactly.
constexpr std::uint32_t kRedShare = 13988, kGreenShare = 47055, kBlueShare = 4750;
static_assert(kRedShare + kGreenShare + kBlueShare == kFullShare);

// A row of premultiplied RGBA `picture` times its matte: each matte pixel's
// alpha, or with bit 0 of `mode` the luma of its (premultiplied) colour,
// inverted with bit 1, rounded to the nearest level. The share is in 24
// bits, so a level times it stays within 32 bits.
BRV_VECTOR_LOOP void mattedRow(const std::uint8_t* picture, const std::uint8_t* matte,
                               std::uint8_t* out, int width, int mode) {
  // Chosen by masks rather than branches, and a word a pixel, so that the
  // loop is 32-bit lanes throughout.
  const std::uint32_t luma = (mode & 1) != 0 ? 0xFFFFFFFFu : 0u;
  const std::uint32_t flip = (mode & 2) != 0 ? 0xFFFFFFu : 0u;
  const auto channel = [](std::uint32_t level, std::uint32_t share) {
    return (level * share + (1u << 23)) >> 24;
  };
  for (int x = 0; x < width; ++x) {
    std::uint32_t m = 0, p = 0;
    std::memcpy(&m, matte + 4 * x, 4);
    std::memcpy(&p, picture + 4 * x, 4);
    const std::uint32_t ofLuma = (m & 0xffu) * kRedShare + ((m >> 8) & 0xffu) * kGreenShare +
                                 ((m >> 16) & 0xffu) * kBlueShare;
    const std::uint32_t share = (((ofLuma & luma) | (((m >> 24) * kFullShare) & ~luma)) ^ flip);
    const std::uint32_t v = channel(p & 0xffu, share) | channel((p >> 8) & 0xffu, share) << 8 |
                            channel((p >> 16) & 0xffu, share) << 16 | channel(p >> 24, share) << 24;
    std::memcpy(out + 4 * x, &v, 4);
  }
}

}  // namespace

bool Compositor::stingerFromCpu(RenderTarget& target, const GpuTex& under, const GpuTex* picture,
                                const GpuTex* b, const GpuTex* matte, int matteMode,
                                bool matteOver) {
  if (!target.tex || target.format != TexFormat::RGBA8) return false;
  const int width = target.width, height = target.height, stride = width * 4;
  // The empty texture is a transparent picture.
  int underStride = 0, pictureStride = 0, bStride = 0, matteStride = 0;
  const std::shared_ptr<const QByteArray> from =
      cpuPixelsOrTransparent(under, width, height, &underStride);
  if (!from) return false;
  std::shared_ptr<const QByteArray> over, incoming, seen;
  if (picture && !(over = cpuPixelsOrTransparent(*picture, width, height, &pictureStride)))
    return false;
  // Through a matte a transparent picture adds nothing.
  if (matte && b && b != empty_.tex) {
    incoming = cpuPixels(b, width, height, &bStride);
    seen = incoming ? cpuPixels(matte, width, height, &matteStride) : nullptr;
    if (!seen) return false;
  }
  // Nothing over the target's own picture leaves it as it is.
  if (!over && !seen && &under == target.tex) return true;
  const std::shared_ptr<QByteArray> buffer = cpuFillBuffer(qsizetype(stride) * height);
  const auto* u = reinterpret_cast<const std::uint8_t*>(from->constData());
  const auto* o = over ? reinterpret_cast<const std::uint8_t*>(over->constData()) : nullptr;
  const auto* in = seen ? reinterpret_cast<const std::uint8_t*>(incoming->constData()) : nullptr;
  const auto* m = seen ? reinterpret_cast<const std::uint8_t*>(seen->constData()) : nullptr;
  auto* out = reinterpret_cast<std::uint8_t*>(buffer->data());
  // The pictures are stored as the target is, bottom row first; each row is
  // the one under with the layers blended over it in turn, the matted one
  // rounded as the device stores it before blending it in.
  inBands(height, [&](int first, int last) {
    thread_local std::vector<std::uint8_t> matted;
    if (m) matted.resize(std::size_t(stride));
    // The incoming picture through the matte, blended over `below`.
    const auto throughMatte = [&](int r, const std::uint8_t* below, std::uint8_t* row) {
      mattedRow(in + std::ptrdiff_t(bStride) * r, m + std::ptrdiff_t(matteStride) * r,
                matted.data(), width, matteMode);
      overRow(matted.data(), below, row, width, 255);
    };
    for (int r = first; r < last; ++r) {
      std::uint8_t* row = out + std::ptrdiff_t(stride) * r;
      const std::uint8_t* below = u + std::ptrdiff_t(underStride) * r;
      if (m && !matteOver) {
        throughMatte(r, below, row);
        below = row;
      }
      if (o) {
        overRow(o + std::ptrdiff_t(pictureStride) * r, below, row, width, 255);
        below = row;
      }
      if (m && matteOver) {
        throughMatte(r, below, row);
        below = row;
      }
      if (below != row) std::memcpy(row, below, std::size_t(stride));
    }
  });
  // Each layer blends over the picture under it: over an opaque one the
  // result is opaque.
  return passFromCpu(target, buffer, stride, opaqueFills_.count(from.get()) > 0);
}

}  // namespace brv::render
