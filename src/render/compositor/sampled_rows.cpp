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
    // A place held to [-1, size] reads the same pixels as itself (past an
    // edge both of its pixels are the edge's), and there the whole part
    // below it is the truncated place plus one, less one.
    const float x = std::clamp(xs[i], -1.f, static_cast<float>(width));
    const float y = std::clamp(ys[i], -1.f, static_cast<float>(height));
    const int x0 = static_cast<int>(x + 1.f) - 1, y0 = static_cast<int>(y + 1.f) - 1;
    const auto fx = static_cast<std::uint32_t>(static_cast<int>((x - x0) * 256.f + 0.5f));
    const auto fy = static_cast<std::uint32_t>(static_cast<int>((y - y0) * 256.f + 0.5f));
    const int left = std::clamp(x0, 0, width - 1), right = std::clamp(x0 + 1, 0, width - 1);
    const int near = std::clamp(y0, 0, height - 1) * strideWords;
    const int far = std::clamp(y0 + 1, 0, height - 1) * strideWords;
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
