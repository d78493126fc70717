// Rows of a premultiplied RGBA picture read at any place of it, as the
// device's sampler reads a texture with linear filtering: the four pixels
// around the place weighed in 256ths, the places past an edge clamped to
// the edge pixels. For the transitions that turn or fold a picture, whose
// places do not follow the rows of a scaled rectangle.
#pragma once

#include <cstdint>

namespace brv::render {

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
