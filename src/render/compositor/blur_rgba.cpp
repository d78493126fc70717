#include "render/compositor/blur_rgba.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace brv::render {

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// With AVX-512 a 16-bit multiply takes 32 bytes at a time.
// Not under ThreadSanitizer, whose runtime is not up yet when the clones'
// resolvers run at load (as in vector_loop.h).
#define BRV_BLUR_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define BRV_BLUR_LOOP
#endif

constexpr int kShift = 16;

// Sums in 1/128 of a level in 16 bits: each pair of taps is (left + right)
// << 7 (at most 65280) times its weight, of which the high 16 bits are
// kept, one instruction for 16 bytes. Each product is short of the exact
// one by under 1.5/128 of a level, which `start` makes up on average; with
// the 64 that rounds, every sum is within 0.06 of a level of the exact one,
// no sum passes 255.5 levels, and a flat picture stays as it is.
inline std::uint16_t product(std::uint16_t sample, std::uint16_t weight) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(sample) * weight) >> kShift);
}

inline std::uint16_t start(const BlurTaps& t) {
  return static_cast<std::uint16_t>(64 + (t.taps + 1) / 2);
}

// out[i] = w[0] * rows[taps][i] + the sum over k of w[k] * (rows[taps - k][i]
// + rows[taps + k][i]) for `count` bytes: across, the rows are the one row
// moved 4k bytes (k pixels) either way; down, the rows k above and below.
// With the number of taps known here every tap's sum stays in a register
// for the bytes in hand, written once.
template <int Taps>
[[gnu::always_inline]] inline void weighted(const std::uint8_t* const* rows, int count,
                                            const BlurTaps& t, std::uint8_t* __restrict out) {
  const std::uint8_t* p[2 * Taps + 1];
  for (int j = 0; j <= 2 * Taps; ++j) p[j] = rows[j];
  std::uint16_t w[Taps + 1];
  for (int k = 0; k <= Taps; ++k) w[k] = t.w[k];
  const std::uint16_t bias = start(t);
#pragma GCC ivdep
  for (int i = 0; i < count; ++i) {
    auto sum = static_cast<std::uint16_t>(
        bias + product(static_cast<std::uint16_t>(p[Taps][i] << 7), w[0]));
#pragma GCC unroll 16
    for (int k = 1; k <= Taps; ++k)
      sum = static_cast<std::uint16_t>(
          sum + product(static_cast<std::uint16_t>((p[Taps - k][i] + p[Taps + k][i]) << 7), w[k]));
    out[i] = static_cast<std::uint8_t>(sum >> 7);
  }
}

template <int... Taps>
[[gnu::always_inline]] inline void weightedOf(std::integer_sequence<int, Taps...>,
                                              const std::uint8_t* const* rows, int count,
                                              const BlurTaps& t, std::uint8_t* out) {
  (void)((t.taps == Taps + 1 && (weighted<Taps + 1>(rows, count, t, out), true)) || ...);
}

// The same sums for any number of taps: each tap's products added into a
// piece of sums at a time, the piece in the cache (a wide blur's taps are
// too many for registers).
BRV_BLUR_LOOP void weightedMany(const std::uint8_t* const* rows, int count, const BlurTaps& t,
                                std::uint8_t* __restrict out) {
  constexpr int kPiece = 1024;
  std::uint16_t sums[kPiece];
  const int taps = t.taps;
  const std::uint16_t bias = start(t);
  for (int at = 0; at < count; at += kPiece) {
    const int n = std::min(kPiece, count - at);
    const std::uint8_t* centre = rows[taps] + at;
    const std::uint16_t w0 = t.w[0];
    for (int i = 0; i < n; ++i)
      sums[i] = static_cast<std::uint16_t>(bias +
                                           product(static_cast<std::uint16_t>(centre[i] << 7), w0));
    for (int k = 1; k <= taps; ++k) {
      const std::uint8_t* __restrict before = rows[taps - k] + at;
      const std::uint8_t* __restrict after = rows[taps + k] + at;
      const std::uint16_t w = t.w[static_cast<std::size_t>(k)];
      for (int i = 0; i < n; ++i)
        sums[i] = static_cast<std::uint16_t>(
            sums[i] + product(static_cast<std::uint16_t>((before[i] + after[i]) << 7), w));
    }
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(sums[i] >> 7);
  }
}

// `rows` holds 2 * taps + 1 rows, taps 1 to kMostBlurTaps.
BRV_BLUR_LOOP void sum(const std::uint8_t* const* rows, int count, const BlurTaps& t,
                       std::uint8_t* out) {
  if (t.taps > 16) {
    weightedMany(rows, count, t, out);
    return;
  }
  weightedOf(std::make_integer_sequence<int, 16>{}, rows, count, t, out);
}

// Every pixel's alpha full, a word at a time.
BRV_BLUR_LOOP void opaqueAlpha(std::uint32_t* __restrict pixels, int width) {
  for (int x = 0; x < width; ++x) pixels[x] |= 0xFF000000u;
}

}  // namespace

BlurTaps blurTaps(const std::vector<double>& weights) {
  BlurTaps t;
  t.taps = std::clamp(static_cast<int>(weights.size()) - 1, 0, kMostBlurTaps);
  if (t.taps == 0) return t;
  std::int32_t total = 0;
  for (int i = 1; i <= t.taps; ++i) {
    t.w[i] = static_cast<std::uint16_t>(
        std::lround(weights[static_cast<std::size_t>(i)] * (1 << kShift)));
    total += 2 * t.w[i];
  }
  // The centre takes what rounding left, so a flat picture stays as it is.
  t.w[0] = static_cast<std::uint16_t>((1 << kShift) - total);
  return t;
}

void blurRowAcross(const std::uint8_t* in, int width, const BlurTaps& t, std::uint8_t* out) {
  if (t.taps == 0) {
    std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
    return;
  }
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
  const std::uint8_t* rows[2 * kMostBlurTaps + 1];
  for (int k = -taps; k <= taps; ++k) rows[k + taps] = mid + 4 * k;
  sum(rows, width * 4, t, out);
}

void blurRowDown(const std::uint8_t* picture, int stride, int width, int height, int row,
                 const BlurTaps& t, bool opaque, std::uint8_t* out) {
  if (t.taps == 0) {
    // A single tap of weight one, beyond the 16 bits of the sums.
    std::memcpy(out, picture + static_cast<std::ptrdiff_t>(stride) * row,
                static_cast<std::size_t>(width) * 4);
    if (opaque) opaqueAlpha(reinterpret_cast<std::uint32_t*>(out), width);
    return;
  }
  const std::uint8_t* rows[2 * kMostBlurTaps + 1];
  for (int k = -t.taps; k <= t.taps; ++k)
    rows[k + t.taps] =
        picture + static_cast<std::ptrdiff_t>(stride) * std::clamp(row + k, 0, height - 1);
  sum(rows, width * 4, t, out);
  if (opaque) opaqueAlpha(reinterpret_cast<std::uint32_t*>(out), width);
}

}  // namespace brv::render
