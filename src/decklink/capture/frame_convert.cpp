/*
 * Converts frames row by row, v210 to 8-bit UYVY and BGRA to BGRA with full alpha. Strides are in
 * bytes and separate for each side, so padded rows work.
 */
#include "decklink/capture/frame_convert.h"

#include <cstring>

namespace brv::dl {

void v210ToUyvy(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height) {
  const int bytes = 2 * width;
  for (int y = 0; y < height; ++y) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * srcStride);
    std::uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
    int written = 0;
    // Six pixels (twelve components) in four words at a time.
    for (; written + 12 <= bytes; written += 12, words += 4) {
      const std::uint32_t w0 = words[0], w1 = words[1], w2 = words[2], w3 = words[3];
      // A word packs three 10-bit components at bits 0, 10 and 20. Shifting two further drops the
      // lowest two bits, so 940 becomes 235, and the cast cuts off the neighbours above.
      out[written + 0] = std::uint8_t(w0 >> 2);
      out[written + 1] = std::uint8_t(w0 >> 12);
      out[written + 2] = std::uint8_t(w0 >> 22);
      out[written + 3] = std::uint8_t(w1 >> 2);
      out[written + 4] = std::uint8_t(w1 >> 12);
      out[written + 5] = std::uint8_t(w1 >> 22);
      out[written + 6] = std::uint8_t(w2 >> 2);
      out[written + 7] = std::uint8_t(w2 >> 12);
      out[written + 8] = std::uint8_t(w2 >> 22);
      out[written + 9] = std::uint8_t(w3 >> 2);
      out[written + 10] = std::uint8_t(w3 >> 12);
      out[written + 11] = std::uint8_t(w3 >> 22);
    }
    // Handles widths that are not a multiple of six. At width 8, four of 16 bytes remain: three
    // from the next word, one from the word after, with the shift back at 2.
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
    // Must follow the copy, which brings the source's alpha along.
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 255;
  }
}

}  // namespace brv::dl
