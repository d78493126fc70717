#include "render/compositor/sampled_rows.h"

#include <algorithm>
#include <cstring>

#include "render/compositor/blend_rows.h"
#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

using Word [[gnu::may_alias]] = std::uint32_t;

BRV_VECTOR_LOOP void sampledWords(const Word* __restrict pixels, int strideWords, int width,
                                  int height, const float* __restrict xs,
                                  const float* __restrict ys, int count, Word* __restrict out) {
  constexpr std::uint32_t kLanes = 0x00ff00ffu;
  // Two channels at a time in the two 16-bit lanes of a word (red and blue,
  // then green and alpha), mixed across, rounded to whole levels, then down.
  const auto lerp = [](std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    return ((a * (256 - f) + b * f + 0x00800080u) >> 8) & kLanes;
  };
  for (int i = 0; i < count; ++i) {
    // Past an edge both of a place's pixels are the edge's.
    const LinearTap across = linearTap(xs[i], width), down = linearTap(ys[i], height);
    const std::uint32_t fx = across.weight, fy = down.weight;
    const int left = across.first, right = across.second;
    const int near = down.first * strideWords, far = down.second * strideWords;
    const std::uint32_t nearLeft = pixels[near + left], nearRight = pixels[near + right];
    const std::uint32_t farLeft = pixels[far + left], farRight = pixels[far + right];
    const std::uint32_t rb = lerp(lerp(nearLeft & kLanes, nearRight & kLanes, fx),
                                  lerp(farLeft & kLanes, farRight & kLanes, fx), fy);
    const std::uint32_t ga = lerp(lerp((nearLeft >> 8) & kLanes, (nearRight >> 8) & kLanes, fx),
                                  lerp((farLeft >> 8) & kLanes, (farRight >> 8) & kLanes, fx), fy);
    out[i] = rb | (ga << 8);
  }
}

}  // namespace

void sampledAt(const SampledPicture& p, const float* xs, const float* ys, int count,
               std::uint8_t* out) {
  sampledWords(reinterpret_cast<const Word*>(p.pixels), p.stride / 4, p.width, p.height, xs, ys,
               count, reinterpret_cast<Word*>(out));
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
