#include "outputs/vcam/pixel_copy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brv::vcam {

void copyRows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
              std::size_t rowBytes, std::size_t rows) {
  if (dstStride == rowBytes && srcStride == rowBytes) {
    std::memcpy(dst, src, rowBytes * rows);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) std::memcpy(dst + r * dstStride, src + r * srcStride, rowBytes);
}

void swapPairs(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each 16-bit lane rotated by eight bits.
  for (; i + 64 <= bytes; i += 64) {
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16 * k),
                       _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
  }
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#endif
  for (; i + 1 < bytes; i += 2) {
    const std::uint8_t a = src[i];
    dst[i] = src[i + 1];
    dst[i + 1] = a;
  }
}

void swapPairRows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                  std::size_t rowBytes, std::size_t rows) {
  if (dstStride == rowBytes && srcStride == rowBytes) {
    swapPairs(dst, src, rowBytes * rows);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) swapPairs(dst + r * dstStride, src + r * srcStride, rowBytes);
}

bool copyNv12(std::uint8_t* dstY, std::uint8_t* dstUv, std::size_t dstStride, const std::uint8_t* src,
              std::size_t srcBytes, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (srcBytes < w * h * 3 / 2) return false;
  copyRows(dstY, dstStride, src, w, w, h);
  copyRows(dstUv, dstStride, src + w * h, w, w, h / 2);
  return true;
}

}  // namespace brv::vcam
