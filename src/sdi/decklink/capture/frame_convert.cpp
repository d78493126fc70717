/*
 * Rewrites captured rows as 8-bit UYVY or as BGRA with full alpha. Source and destination rows
 * advance by their own strides, so padding at the end of a row is neither read as pixels nor
 * written.
 */
#include "sdi/decklink/capture/frame_convert.h"

#include <cstring>

namespace brv::dl {

void v210ToUyvy(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height) {
  const int bytes = 2 * width;
  for (int y = 0; y < height; ++y) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * srcStride);
    std::uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
    int written = 0;
    // Six pixels (twelve components) in four words at a time, written as
    // three little-endian words.
    auto b = [](std::uint32_t w, int k) { return (w >> (2 + 10 * k)) & 0xffu; };
    // A width of 8 needs 16 bytes: one pass writes 12 and the loop below writes the other 4.
    for (; written + 12 <= bytes; written += 12, words += 4) {
      const std::uint32_t w0 = words[0], w1 = words[1], w2 = words[2], w3 = words[3];
      const std::uint32_t o0 = b(w0, 0) | b(w0, 1) << 8 | b(w0, 2) << 16 | b(w1, 0) << 24;
      const std::uint32_t o1 = b(w1, 1) | b(w1, 2) << 8 | b(w2, 0) << 16 | b(w2, 1) << 24;
      const std::uint32_t o2 = b(w2, 2) | b(w3, 0) << 8 | b(w3, 1) << 16 | b(w3, 2) << 24;
      std::memcpy(out + written, &o0, 4);
      std::memcpy(out + written + 4, &o1, 4);
      std::memcpy(out + written + 8, &o2, 4);
    }
    // The shift returns to 2 for each new word. Four remaining bytes take shifts 2, 12 and 22 of
    // one word, then 2 of the next.
    for (int shift = 2; written < bytes; ++words, shift = 2)
      for (int k = 0; k < 3 && written < bytes; ++k, shift += 10) out[written++] = std::uint8_t(*words >> shift);
  }
}

void copyBgraOpaque(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width,
                    int height) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = src + std::ptrdiff_t(y) * srcStride;
    std::uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
    std::memcpy(out, in, std::size_t(width) * 4);
    // The copy brought the source's alpha along, so it is overwritten here.
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
  }
}

}  // namespace brv::dl
