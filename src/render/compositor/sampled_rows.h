// Rows of a premultiplied RGBA picture read at any place of it, as the
// device's sampler reads a texture with linear filtering: the four pixels
// around the place weighed in 256ths, the places past an edge clamped to
// the edge pixels. For the transitions that turn or fold a picture, whose
// places do not follow the rows of a scaled rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

namespace brv::render {

// Where the sampler reads place `at` along an axis of `size` samples (0
// the centre of the first): the sample at or below it and the next, each
// held to the axis, and the next one's weight in 256ths.
struct LinearTap {
  int first, second;
  std::uint32_t weight;
};

[[gnu::always_inline]] inline LinearTap linearTap(float at, int size) {
  // A place held to [-1, size] reads the same samples as itself, and there
  // the whole part below it is the truncated place plus one, less one.
  const float held = std::clamp(at, -1.f, static_cast<float>(size));
  const int below = static_cast<int>(held + 1.f) - 1;
  return {std::clamp(below, 0, size - 1), std::clamp(below + 1, 0, size - 1),
          static_cast<std::uint32_t>(static_cast<int>((held - below) * 256.f + 0.5f))};
}

// A picture stored as the target is, bottom row first, rows `stride` bytes
// apart (a whole number of pixels).
struct SampledPicture {
  const std::uint8_t* pixels = nullptr;
  int stride = 0, width = 0, height = 0;
};

// `count` pixels into `out`, pixel i read at place (xs[i], ys[i]) of the
// picture, in its pixels along its stored rows, (0, 0) the centre of its
// first stored pixel.
void sampledAt(const SampledPicture& p, const float* xs, const float* ys, int count,
               std::uint8_t* out);

// A row of `width` pixels with their colour taken at `k` (0 to 255) / 255
// of itself and their alpha kept: a premultiplied picture darkened; `out`
// may be `from`.
void shadedRow(const std::uint8_t* from, std::uint8_t* out, int width, std::uint32_t k);

}  // namespace brv::render
