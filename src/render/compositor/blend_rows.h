// Rows of premultiplied RGBA blended by the CPU's program steps.
#pragma once

#include <algorithm>
#include <cstdint>

namespace brv::render {

// 0 below `from`, 1 past `to`, and the smooth Hermite step between, as
// GLSL's smoothstep.
inline float smoothStep(float from, float to, float x) {
  const float t = std::clamp((x - from) / (to - from), 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

// Two 8-bit channels in the low bytes of two 16-bit lanes, each times `k`
// (0 to 255) / 255, rounded to the nearest.
inline std::uint32_t lanesTimes(std::uint32_t lanes, std::uint32_t k) {
  const std::uint32_t t = lanes * k + 0x00800080u;
  return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

// A row of premultiplied RGBA `over` at `opacity` (0 to 255) blended onto a
// row of `under` into `out` (which may be `under`): each channel the
// overlay's own plus what its alpha leaves of the one under it.
void overRow(const std::uint8_t* over, const std::uint8_t* under, std::uint8_t* out, int width,
             std::uint32_t opacity);

// A row of `bytes` channels mixed from `a` towards `b` by `weight` (0 to
// 65536), rounded to the nearest.
void mixRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int bytes,
            std::uint32_t weight);

// A row of `bytes` channels taken at `weight` (0 to 65536) of themselves,
// rounded to the nearest; `out` may be `from`.
void partRow(const std::uint8_t* from, std::uint8_t* out, int bytes, std::uint32_t weight);

// A row of premultiplied RGBA words over opaque black: colour as it is,
// alpha full; `to` may be `from`.
void overBlackRow(const std::uint32_t* from, std::uint32_t* to, int width);

// A row of BGRA words turned into RGBA in place, alpha ORed with `alpha`.
void bgraToRgbaRow(std::uint32_t* row, int width, std::uint32_t alpha);

}  // namespace brv::render
