#include "render/compositor/sampled_rows.h"

#include <cstring>

#include "render/compositor/blend_rows.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

void sampledAlong(const SampledPicture& p, std::int64_t x, std::int64_t y, std::int64_t dx,
                  std::int64_t dy, int count, std::uint8_t* out) {
  for (int i = 0; i < count; ++i, x += dx, y += dy) {
    const std::uint32_t v =
        bilinearAt(p, static_cast<std::int32_t>(x >> 16), static_cast<std::int32_t>(y >> 16));
    std::memcpy(out + 4 * i, &v, 4);
  }
}

BRV_VECTOR_LOOP void shadedRow(const std::uint8_t* from, std::uint8_t* out, int width,
                               std::uint32_t k) {
  // Red and blue, then green, in two 16-bit lanes of a word; alpha as it is.
  for (int x = 0; x < width; ++x) {
    std::uint32_t v = 0;
    std::memcpy(&v, from + 4 * x, 4);
    const std::uint32_t rb = lanesTimes(v & 0x00ff00ffu, k);
    const std::uint32_t g = lanesTimes((v >> 8) & 0xffu, k);
    v = rb | (g << 8) | (v & 0xff000000u);
    std::memcpy(out + 4 * x, &v, 4);
  }
}

}  // namespace brv::render
