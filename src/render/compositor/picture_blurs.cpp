// An input's blurs over a whole picture the CPU made, as `Compositor::blur`
// draws them: across into a scratch picture and back down, or for a wide
// blur over a copy halved once or twice (each halving a linear read at the
// middle of 2 x 2 pixels), blurred there and stretched back by linear reads;
// every step rounded to bytes as a pass into an 8-bit target is.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/compositor/effects_rgba.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/row_pieces.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// Every pixel's alpha full, a word at a time.
BRV_VECTOR_LOOP void alphaFullRow(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    pixel |= 0xFF000000u;
    std::memcpy(row + 4 * x, &pixel, 4);
  }
}

// The memory rows `first` to `last` of `from`, columns and rows of `area`
// only, copied into `to` (both `stride` bytes a row).
void areaRows(const EffectArea& area, const std::uint8_t* from, std::uint8_t* to, int stride,
              int width, int first, int last) {
  const int left = std::max(area.left, 0), right = std::min(area.right, width);
  if (left >= right) return;
  for (int r = std::max(first, area.first); r < std::min(last, area.last); ++r)
    std::memcpy(to + std::ptrdiff_t(stride) * r + 4 * left,
                from + std::ptrdiff_t(stride) * r + 4 * left, std::size_t(right - left) * 4);
}

// A blur over a copy of the picture halved `divisor` / 2 times: the copy
// blurred across and down, stretched back over the picture (or, confined,
// over its area).
void reducedBlur(const CpuBlur& blur, std::uint8_t* picture, int stride, int width, int height,
                 bool overBlack) {
  // The halved copy, the quartered one and the small blur's rows across.
  thread_local std::vector<std::uint8_t> copies[3];
  const std::uint8_t* from = picture;
  int fromWidth = width, fromHeight = height, fromStride = stride;
  std::uint8_t* small = nullptr;
  int k = 0;
  for (int d = 2; d <= blur.divisor; d *= 2, ++k) {
    const int w = std::max(1, width / d), h = std::max(1, height / d);
    copies[k].resize(std::size_t(w) * std::size_t(h) * 4);
    small = copies[k].data();
    const ScaledCell cell{0, 0, double(w), double(h), 0, 0, w, h};
    inBandsOfPicture(w, h, [&](int first, int last) {
      rgbaScaled(from, fromWidth, fromHeight, fromStride, cell, h, first, last, small, w * 4);
    });
    from = small;
    fromWidth = w;
    fromHeight = h;
    fromStride = w * 4;
  }
  const int w = fromWidth, h = fromHeight, smallStride = fromStride;
  copies[2].resize(std::size_t(smallStride) * std::size_t(h));
  std::uint8_t* across = copies[2].data();
  inBandsOfPicture(w, h, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      blurRowAcross(small + std::ptrdiff_t(smallStride) * r, w, blur.across,
                    across + std::ptrdiff_t(smallStride) * r);
  });
  inBandsOfPicture(w, h, [&](int first, int last) {
    for (int r = first; r < last; ++r)
      blurRowDown(across, smallStride, w, h, r, blur.down, false,
                  small + std::ptrdiff_t(smallStride) * r);
  });
  // Stretched back; confined, into the scratch picture and its area kept.
  std::uint8_t* stretched =
      blur.area ? cpuBlurScratch(std::size_t(stride) * std::size_t(height)) : picture;
  const ScaledCell whole{0, 0, double(width), double(height), 0, 0, width, height};
  inBandsOfPicture(width, height, [&](int first, int last) {
    rgbaScaled(small, w, h, smallStride, whole, height, first, last, stretched, stride);
    // Rows top down here, bottom first in memory.
    if (blur.area)
      areaRows(*blur.area, stretched, picture, stride, width, height - last, height - first);
    else if (overBlack)
      for (int r = height - last; r < height - first; ++r)
        alphaFullRow(picture + std::ptrdiff_t(stride) * r, width);
  });
}

}  // namespace

std::uint8_t* cpuBlurScratch(std::size_t bytes) {
  thread_local std::vector<std::uint8_t> scratch;
  if (scratch.size() < bytes) scratch.resize(bytes);
  return scratch.data();
}

void cpuBlurRowDown(const CpuBlur& blur, const std::uint8_t* across, int stride, int width,
                    int height, int row, bool overBlack, std::uint8_t* picture) {
  std::uint8_t* line = picture + std::ptrdiff_t(stride) * row;
  if (!blur.area) {
    blurRowDown(across, stride, width, height, row, blur.down, overBlack, line);
    return;
  }
  // Confined to its area, the rest of the picture kept as it was (its rows
  // across are in `across`, not here), and not put over black.
  const EffectArea& area = *blur.area;
  const int left = std::max(area.left, 0), right = std::min(area.right, width);
  if (row < area.first || row >= area.last || left >= right) return;
  thread_local std::vector<std::uint8_t> blurred;
  blurred.resize(std::size_t(stride));
  blurRowDown(across, stride, width, height, row, blur.down, false, blurred.data());
  std::memcpy(line + 4 * left, blurred.data() + 4 * left, std::size_t(right - left) * 4);
}

void cpuBlurs(const CpuEffects& effects, std::size_t from, std::uint8_t* picture, int stride,
              int width, int height, bool overBlack) {
  for (std::size_t i = from; i < effects.blurs.size(); ++i) {
    const CpuBlur& blur = effects.blurs[i];
    const std::vector<PixelEffect>* before = i > 0 ? &effects.points[i] : nullptr;
    if (before && before->empty()) before = nullptr;
    if (blur.divisor > 1) {
      if (before)
        inBandsOfPicture(width, height, [&](int first, int last) {
          pixelEffectRows(*before, picture, stride, width, first, last);
        });
      reducedBlur(blur, picture, stride, width, height, overBlack);
      continue;
    }
    std::uint8_t* across = cpuBlurScratch(std::size_t(stride) * std::size_t(height));
    inBandsOfPicture(width, height, [&](int first, int last) {
      for (int r = first; r < last; ++r) {
        if (before) pixelEffectRows(*before, picture, stride, width, r, r + 1);
        blurRowAcross(picture + std::ptrdiff_t(stride) * r, width, blur.across,
                      across + std::ptrdiff_t(stride) * r);
      }
    });
    inBandsOfPicture(width, height, [&](int first, int last) {
      for (int r = first; r < last; ++r)
        cpuBlurRowDown(blur, across, stride, width, height, r, overBlack, picture);
    });
  }
}

}  // namespace brv::render
