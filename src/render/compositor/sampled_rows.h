// Rows of a premultiplied RGBA picture read at any place of it, as the
// device's sampler reads a texture with linear filtering: the four pixels
// around the place weighed in 256ths, the places past an edge clamped to
// the edge pixels. For the transitions that turn or fold a picture, whose
// places do not follow the rows of a scaled rectangle.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brv::render {

// A picture stored as the target is, bottom row first, rows `stride` bytes
// apart.
struct SampledPicture {
  const std::uint8_t* pixels = nullptr;
  int stride = 0, width = 0, height = 0;
};

// The picture at place (`x`, `y`) in pixels of its stored rows, in 1/65536
// of a pixel, (0, 0) the centre of its first stored pixel; one RGBA pixel
// as a little-endian word.
inline std::uint32_t bilinearAt(const SampledPicture& p, std::int32_t x, std::int32_t y) {
  const int x0 = x >> 16, y0 = y >> 16;  // floored
  const std::uint32_t fx = ((static_cast<std::uint32_t>(x) & 0xffffu) + 128) >> 8;
  const std::uint32_t fy = ((static_cast<std::uint32_t>(y) & 0xffffu) + 128) >> 8;
  const int xa = std::clamp(x0, 0, p.width - 1), xb = std::clamp(x0 + 1, 0, p.width - 1);
  const int ya = std::clamp(y0, 0, p.height - 1), yb = std::clamp(y0 + 1, 0, p.height - 1);
  const std::uint8_t* near = p.pixels + std::ptrdiff_t(p.stride) * ya;
  const std::uint8_t* far = p.pixels + std::ptrdiff_t(p.stride) * yb;
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t first = near[4 * xa + c] * (256 - fx) + near[4 * xb + c] * fx;
    const std::uint32_t second = far[4 * xa + c] * (256 - fx) + far[4 * xb + c] * fx;
    out |= ((first * (256 - fy) + second * fy + 32768) >> 16) << (8 * c);
  }
  return out;
}

// `count` pixels into `out` read along a line of the picture: pixel i at
// place (x + i dx, y + i dy), in 1/2^32 of a pixel.
void sampledAlong(const SampledPicture& p, std::int64_t x, std::int64_t y, std::int64_t dx,
                  std::int64_t dy, int count, std::uint8_t* out);

// A row of `width` pixels with their colour taken at `k` (0 to 255) / 255
// of itself and their alpha kept: a premultiplied picture darkened; `out`
// may be `from`.
void shadedRow(const std::uint8_t* from, std::uint8_t* out, int width, std::uint32_t k);

}  // namespace brv::render
