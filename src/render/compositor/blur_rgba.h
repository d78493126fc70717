// The Gaussian blur done by the CPU on premultiplied RGBA8 rows, one
// direction at a time as the Blur programs draw it: the taps one pixel
// apart, clamped at the picture's edges, all four channels, each pass
// rounded to bytes as a pass into an 8-bit target is.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brv::render {

// The most whole-pixel taps a side a blur takes: 16 reads a side, each
// `radius` / 16 apart, reach no further than the radius and a pixel.
constexpr int kMostBlurTaps = 66;

// One direction's weights in 16-bit fixed point: w[0] the centre's, w[i]
// the i-th pixel's a side, summing to 1 << 16 over both sides; with no taps
// a side (a weight of one, left as 0) the picture is copied.
struct BlurTaps {
  std::array<std::uint16_t, kMostBlurTaps + 1> w{};
  int taps = 0;
};

// From the weights by whole pixels `blurPixelWeights` gives.
BlurTaps blurTaps(const std::vector<double>& weights);

// One row of `width` pixels blurred across into `out` (not `in`).
void blurRowAcross(const std::uint8_t* in, int width, const BlurTaps& taps, std::uint8_t* out);

// Row `row` of a picture of `height` rows, `stride` bytes apart from
// `picture`, blurred down into `out`; with `opaque` the result goes over
// opaque black (its colour at full alpha).
void blurRowDown(const std::uint8_t* picture, int stride, int width, int height, int row,
                 const BlurTaps& taps, bool opaque, std::uint8_t* out);

}  // namespace brv::render
