#include "render/compositor/blur_rgba.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brv::render {

namespace {

#if defined(__GNUC__) && defined(__x86_64__)
#define BRV_BLUR_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define BRV_BLUR_LOOP
#endif

constexpr int kShift = 14;

// out[i] = w[0] * mid[i] + the sum over k of w[k] * (mid[i - 4k] +
// mid[i + 4k]), for `count` bytes (a pixel is 4), in runs of 256; `mid`
// reaches 4 * taps bytes either side.
BRV_BLUR_LOOP void sumAcross(const std::uint8_t* mid, int count, const BlurTaps& t,
                             std::uint8_t* out) {
  const int taps = t.taps;
  std::int32_t sums[256];
  for (int start = 0; start < count; start += 256) {
    const int n = std::min(256, count - start);
    const std::uint8_t* centre = mid + start;
    for (int i = 0; i < n; ++i) sums[i] = t.w[0] * centre[i] + (1 << (kShift - 1));
    for (int k = 1; k <= taps; ++k) {
      const std::uint8_t* left = centre - 4 * k;
      const std::uint8_t* right = centre + 4 * k;
      const std::int32_t w = t.w[k];
      for (int i = 0; i < n; ++i) sums[i] += w * (left[i] + right[i]);
    }
    for (int i = 0; i < n; ++i)
      out[start + i] = static_cast<std::uint8_t>(std::min(sums[i] >> kShift, 255));
  }
}

// The same down, rows[taps] the centre row and rows[taps -+ k] those k
// above and below.
BRV_BLUR_LOOP void sumDown(const std::uint8_t* const* rows, int count, const BlurTaps& t,
                           std::uint8_t* out) {
  const int taps = t.taps;
  std::int32_t sums[256];
  for (int start = 0; start < count; start += 256) {
    const int n = std::min(256, count - start);
    const std::uint8_t* centre = rows[taps] + start;
    for (int i = 0; i < n; ++i) sums[i] = t.w[0] * centre[i] + (1 << (kShift - 1));
    for (int k = 1; k <= taps; ++k) {
      const std::uint8_t* above = rows[taps - k] + start;
      const std::uint8_t* below = rows[taps + k] + start;
      const std::int32_t w = t.w[k];
      for (int i = 0; i < n; ++i) sums[i] += w * (above[i] + below[i]);
    }
    for (int i = 0; i < n; ++i)
      out[start + i] = static_cast<std::uint8_t>(std::min(sums[i] >> kShift, 255));
  }
}

}  // namespace

BlurTaps blurTaps(const std::vector<double>& weights) {
  BlurTaps t;
  t.taps = std::clamp(static_cast<int>(weights.size()) - 1, 0, 16);
  std::int32_t total = 0;
  for (int i = 1; i <= t.taps; ++i) {
    t.w[i] = static_cast<std::int32_t>(
        std::lround(weights[static_cast<std::size_t>(i)] * (1 << kShift)));
    total += 2 * t.w[i];
  }
  // The centre takes what rounding left, so a flat picture stays as it is.
  t.w[0] = (1 << kShift) - total;
  return t;
}

void blurRowAcross(const std::uint8_t* in, int width, const BlurTaps& t, std::uint8_t* out) {
  // The row with its end pixels repeated taps times outwards.
  thread_local std::vector<std::uint8_t> padded;
  const int taps = t.taps;
  padded.resize(static_cast<std::size_t>(width + 2 * taps) * 4);
  std::uint8_t* mid = padded.data() + 4 * taps;
  std::memcpy(mid, in, static_cast<std::size_t>(width) * 4);
  for (int k = 1; k <= taps; ++k) {
    std::memcpy(mid - 4 * k, in, 4);
    std::memcpy(mid + 4 * (width - 1 + k), in + 4 * (width - 1), 4);
  }
  sumAcross(mid, width * 4, t, out);
}

void blurRowDown(const std::uint8_t* picture, int stride, int width, int height, int row,
                 const BlurTaps& t, bool opaque, std::uint8_t* out) {
  const std::uint8_t* rows[33];
  for (int k = -t.taps; k <= t.taps; ++k)
    rows[k + t.taps] =
        picture + static_cast<std::ptrdiff_t>(stride) * std::clamp(row + k, 0, height - 1);
  sumDown(rows, width * 4, t, out);
  if (opaque)
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
}

}  // namespace brv::render
