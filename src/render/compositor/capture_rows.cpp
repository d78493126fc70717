#include "render/compositor/capture_rows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/compositor/vector_loop.h"

namespace brv::render {

namespace {

// Straight colour in 8.8 fixed point: round(255 * 65536 / a) per alpha,
// 0 for a transparent pixel (which stays black).
const std::array<std::uint32_t, 256> kUnpremultiply = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t a = 1; a < 256; ++a) t[a] = (255u * 65536u + a / 2) / a;
  return t;
}();

// 255 in 8.8 fixed point: colour above its alpha counts as full.
constexpr std::uint32_t kFull = 255u << 8;

struct Straight {
  std::int32_t r, g, b;
};

inline std::uint32_t load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A little-endian RGBA word's straight colour in 8.8 fixed point.
inline Straight straight(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  const std::uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
  if (a == 255) return {std::int32_t(r << 8), std::int32_t(g << 8), std::int32_t(b << 8)};
  const std::uint32_t m = kUnpremultiply[a];
  return {std::int32_t(std::min((r * m) >> 8, kFull)), std::int32_t(std::min((g * m) >> 8, kFull)),
          std::int32_t(std::min((b * m) >> 8, kFull))};
}

// Rec. 709 limited range: luma weights in units of 2^-14, chroma weights
// in units of 2^-13.
inline std::uint8_t luma(const Straight& s) {
  return static_cast<std::uint8_t>(
      (2992 * s.r + 10063 * s.g + 1016 * s.b + (16 << 22) + (1 << 21)) >> 22);
}

// Cb and Cr of the sum of 2^`shift` straight colours.
inline std::uint8_t cb(const Straight& sum, int shift) {
  const std::int64_t v = -824ll * sum.r - 2774ll * sum.g + 3598ll * sum.b;
  return static_cast<std::uint8_t>(((128ll << (21 + shift)) + (1ll << (20 + shift)) + v) >>
                                   (21 + shift));
}
inline std::uint8_t cr(const Straight& sum, int shift) {
  const std::int64_t v = 3598ll * sum.r - 3268ll * sum.g - 330ll * sum.b;
  return static_cast<std::uint8_t>(((128ll << (21 + shift)) + (1ll << (20 + shift)) + v) >>
                                   (21 + shift));
}

inline Straight operator+(const Straight& a, const Straight& b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// Whether every pixel of a row is opaque.
BRV_VECTOR_LOOP bool opaque(const std::uint8_t* src, int w) {
  std::uint32_t all = 0xFF000000u;
  for (int x = 0; x < w; ++x) all &= load(src + 4 * x);
  return (all >> 24) == 255;
}

// Red and blue swapped, alpha ORed with `alpha`.
BRV_VECTOR_LOOP void swapRow(const std::uint8_t* src, std::uint8_t* dst, int w,
                             std::uint32_t alpha) {
  for (int x = 0; x < w; ++x) {
    std::uint32_t p = load(src + 4 * x);
    // Little-endian words: R is the low byte, B the third.
    p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16) | alpha;
    std::memcpy(dst + 4 * x, &p, 4);
  }
}

// Opaque colour is straight already: whole-number weights on its 8-bit
// values.
inline std::int32_t opaqueLuma(std::uint32_t p) {
  return (2992 * std::int32_t(p & 0xFF) + 10063 * std::int32_t((p >> 8) & 0xFF) +
          1016 * std::int32_t((p >> 16) & 0xFF) + (16 << 14) + (1 << 13)) >>
         14;
}

// Cb and Cr of the channel sums of 2^`shift` opaque pixels.
inline std::uint8_t opaqueCb(std::int32_t r, std::int32_t g, std::int32_t b, int shift) {
  const int s = 13 + shift;
  return static_cast<std::uint8_t>(((128 << s) + (1 << (s - 1)) - 824 * r - 2774 * g + 3598 * b) >>
                                   s);
}
inline std::uint8_t opaqueCr(std::int32_t r, std::int32_t g, std::int32_t b, int shift) {
  const int s = 13 + shift;
  return static_cast<std::uint8_t>(((128 << s) + (1 << (s - 1)) + 3598 * r - 3268 * g - 330 * b) >>
                                   s);
}

inline std::int32_t channel(std::uint32_t p, int shift) {
  return std::int32_t((p >> shift) & 0xFF);
}

BRV_VECTOR_LOOP void opaqueLumaRow(const std::uint8_t* src, std::uint8_t* dst, int w) {
  for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>(opaqueLuma(load(src + 4 * x)));
}

BRV_VECTOR_LOOP void opaqueChromaRow(const std::uint8_t* top, const std::uint8_t* bottom,
                                     std::uint8_t* dst, int w) {
  for (int x = 0; x < w; x += 2) {
    const std::uint32_t a = load(top + 4 * x), b = load(top + 4 * x + 4);
    const std::uint32_t c = load(bottom + 4 * x), d = load(bottom + 4 * x + 4);
    const auto sum = [&](int shift) {
      return channel(a, shift) + channel(b, shift) + channel(c, shift) + channel(d, shift);
    };
    dst[x] = opaqueCb(sum(0), sum(8), sum(16), 2);
    dst[x + 1] = opaqueCr(sum(0), sum(8), sum(16), 2);
  }
}

BRV_VECTOR_LOOP void opaqueUyvyRow(const std::uint8_t* src, std::uint8_t* dst, int w) {
  for (int x = 0; x < w; x += 2) {
    const std::uint32_t a = load(src + 4 * x), b = load(src + 4 * x + 4);
    const std::int32_t r = channel(a, 0) + channel(b, 0), g = channel(a, 8) + channel(b, 8),
                       bl = channel(a, 16) + channel(b, 16);
    dst[2 * x] = opaqueCb(r, g, bl, 1);
    dst[2 * x + 1] = static_cast<std::uint8_t>(opaqueLuma(a));
    dst[2 * x + 2] = opaqueCr(r, g, bl, 1);
    dst[2 * x + 3] = static_cast<std::uint8_t>(opaqueLuma(b));
  }
}

void fourByteRow(const std::uint8_t* src, std::uint8_t* dst, int w, CaptureFormat format,
                 bool known) {
  if (format == CaptureFormat::Bgra || format == CaptureFormat::BgraOpaque ||
      (format == CaptureFormat::BgraStraight && (known || opaque(src, w)))) {
    swapRow(src, dst, w, format == CaptureFormat::BgraOpaque ? 0xFF000000u : 0);
    return;
  }
  if (format != CaptureFormat::BgraStraight) {
    std::memcpy(dst, src, std::size_t(w) * 4);
    return;
  }
  for (int x = 0; x < w; ++x) {
    const std::uint32_t p = load(src + 4 * x);
    // Rounded from 8.8 fixed point; blue first.
    const Straight s = straight(p);
    const std::uint32_t out = (p & 0xFF000000u) | std::uint32_t((s.b + 128) >> 8) |
                              (std::uint32_t((s.g + 128) >> 8) << 8) |
                              (std::uint32_t((s.r + 128) >> 8) << 16);
    std::memcpy(dst + 4 * x, &out, 4);
  }
}

// Cb Y0 Cr Y1 for each pair of a row. (`known`: opaque, untested.)
void uyvyRow(const std::uint8_t* src, std::uint8_t* dst, int w, bool known) {
  if (known || opaque(src, w)) {
    opaqueUyvyRow(src, dst, w);
    return;
  }
  for (int x = 0; x < w; x += 2, dst += 4) {
    const Straight a = straight(load(src + 4 * x));
    const Straight b = straight(load(src + 4 * x + 4));
    const Straight sum = a + b;
    dst[0] = cb(sum, 1);
    dst[1] = luma(a);
    dst[2] = cr(sum, 1);
    dst[3] = luma(b);
  }
}

// Two rows of luma and their row of interleaved Cb, Cr. (`known`: both
// opaque, untested.)
void nv12Rows(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* lumaTop,
              std::uint8_t* lumaBottom, std::uint8_t* chroma, int w, bool known) {
  if (known || (opaque(top, w) && opaque(bottom, w))) {
    opaqueLumaRow(top, lumaTop, w);
    opaqueLumaRow(bottom, lumaBottom, w);
    opaqueChromaRow(top, bottom, chroma, w);
    return;
  }
  for (int x = 0; x < w; x += 2) {
    const Straight a = straight(load(top + 4 * x));
    const Straight b = straight(load(top + 4 * x + 4));
    const Straight c = straight(load(bottom + 4 * x));
    const Straight d = straight(load(bottom + 4 * x + 4));
    lumaTop[x] = luma(a);
    lumaTop[x + 1] = luma(b);
    lumaBottom[x] = luma(c);
    lumaBottom[x + 1] = luma(d);
    const Straight sum = a + b + c + d;
    chroma[x] = cb(sum, 2);
    chroma[x + 1] = cr(sum, 2);
  }
}

}  // namespace

std::size_t captureBytes(int w, int h, CaptureFormat format) {
  const std::size_t pixels = std::size_t(w) * std::size_t(h);
  switch (format) {
    case CaptureFormat::Nv12:
      return pixels * 3 / 2;
    case CaptureFormat::Uyvy:
      return pixels * 2;
    default:
      return pixels * 4;
  }
}

void convertNv12Rows(const std::uint8_t* from, std::uint8_t* out, int w, int h, int first, int last,
                     bool opaque) {
  const std::size_t row = std::size_t(w) * 4;
  // Row y of the picture (top first) in the texture's bytes.
  const auto source = [&](int y) { return from + row * std::size_t(h - 1 - y); };
  std::uint8_t* chroma = out + std::size_t(w) * h;
  for (int y = std::max(first, 0); y < std::min(last, h); y += 2)
    nv12Rows(source(y), source(y + 1), out + std::size_t(w) * y, out + std::size_t(w) * (y + 1),
             chroma + std::size_t(w) * (y / 2), w, opaque);
}

void convertRows(const std::uint8_t* from, std::uint8_t* out, int w, int h, CaptureFormat format,
                 bool opaque) {
  const std::size_t row = std::size_t(w) * 4;
  // Row y of the picture (top first) in the texture's bytes.
  const auto source = [&](int y) { return from + row * std::size_t(h - 1 - y); };
  switch (format) {
    case CaptureFormat::Nv12:
      convertNv12Rows(from, out, w, h, 0, h, opaque);
      return;
    case CaptureFormat::Uyvy:
      for (int y = 0; y < h; ++y) uyvyRow(source(y), out + std::size_t(w) * 2 * y, w, opaque);
      return;
    default:
      for (int y = 0; y < h; ++y) fourByteRow(source(y), out + row * y, w, format, opaque);
      return;
  }
}

}  // namespace brv::render
