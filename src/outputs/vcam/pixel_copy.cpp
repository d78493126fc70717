/*
 * Moves pictures between buffers whose rows may be padded. The row functions share one plan: when
 * neither side has padding the picture is handled as one long run, else row by row with each
 * pointer advanced by its own stride. The pixel loops take SSE2 blocks first and leave the rest to
 * a plain loop with the same result, which does everything where SSE2 is absent.
 */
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

// The index runs on through the loops: with SSE2, 100 bytes are one block of 64, two of 16 and two
// single pairs. An odd last byte would not be written.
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
  // Joining the rows is right only for an even rowBytes; with an odd one, pairs would straddle two
  // rows.
  if (dstStride == rowBytes && srcStride == rowBytes) {
    swapPairs(dst, src, rowBytes * rows);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) swapPairs(dst + r * dstStride, src + r * srcStride, rowBytes);
}

namespace {

// Corrected luma can leave the byte range: 235 with a shift of 37 gives 272, stored as 255.
inline std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void uyvy709ToYuyv601(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  // The BT.601 coding of the colour that BT.709 codes, in 4096ths, for luma
  // scaled by 219 and chroma by 224 (both limited range):
  //   Y' = Y + 0.0993 Cb + 0.1917 Cr,  Cb' = 0.9899 Cb - 0.1107 Cr,
  //   Cr' = -0.0725 Cb + 0.9834 Cr,    with Cb, Cr centred on 128.
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four pairs of pixels at a time. Each 32-bit lane holds Cb Y0 Cr Y1; as
  // 16-bit halves its chroma is (Cb, Cr) and its luma (Y0, Y1), so one
  // multiply-add per output gives the sums above.
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i centre = _mm_set1_epi16(128);
  // Half of 4096, added before the shift by 12 so that it rounds to nearest.
  const __m128i round = _mm_set1_epi32(2048);
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  // The multiply-add pairs the low half with Cb and the high half with Cr, hence 407 low and 785
  // high. Negative factors in the low half are masked to 16 bits so their sign doesn't spill into
  // the other factor.
  const __m128i toY = _mm_set1_epi32((785 << 16) | 407);
  const __m128i toCb = _mm_set1_epi32(static_cast<int>((0xFFFFu & static_cast<unsigned>(-453)) << 16) | 4054);
  const __m128i toCr = _mm_set1_epi32((4028 << 16) | (0xFFFF & -297));
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i c = _mm_sub_epi16(_mm_and_si128(v, lowBytes), centre);
    const __m128i y = _mm_srli_epi16(v, 8);
    const __m128i dy = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(c, toY), round), 12);
    const __m128i cb = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(c, toCb), round), 12);
    const __m128i cr = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(c, toCr), round), 12);
    // Both pixels of a pair share one chroma sample, so dy is copied into both halves of its lane.
    const __m128i ys = _mm_add_epi16(y, _mm_or_si128(_mm_and_si128(dy, low16), _mm_slli_epi32(dy, 16)));
    const __m128i cs = _mm_add_epi16(_mm_or_si128(_mm_and_si128(cb, low16), _mm_slli_epi32(cr, 16)), centre);
    // Interleaving gives Y0 Cb Y1 Cr, and the saturating pack does the work of clamp8.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packus_epi16(_mm_unpacklo_epi16(ys, cs), _mm_unpackhi_epi16(ys, cs)));
  }
#endif
  for (; i + 3 < bytes; i += 4) {
    // Example: Cb 228 and Cr 178 are +100 and +50; dy is 81998 >> 12 = 20, Cb becomes 128 + 93 =
    // 221 and Cr 128 + 42 = 170.
    const int cb = src[i] - 128, cr = src[i + 2] - 128;
    const int dy = (407 * cb + 785 * cr + 2048) >> 12;
    const std::uint8_t y0 = src[i + 1], y1 = src[i + 3];
    dst[i] = clamp8(y0 + dy);
    dst[i + 1] = clamp8(128 + ((4054 * cb - 453 * cr + 2048) >> 12));
    dst[i + 2] = clamp8(y1 + dy);
    dst[i + 3] = clamp8(128 + ((-297 * cb + 4028 * cr + 2048) >> 12));
  }
}

void uyvy709ToYuyv601Rows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                          std::size_t rowBytes, std::size_t rows) {
  if (dstStride == rowBytes && srcStride == rowBytes) {
    uyvy709ToYuyv601(dst, src, rowBytes * rows);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) uyvy709ToYuyv601(dst + r * dstStride, src + r * srcStride, rowBytes);
}

bool copyNv12(std::uint8_t* dstY, std::uint8_t* dstUv, std::size_t dstStride, const std::uint8_t* src,
              std::size_t srcBytes, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // 1920 x 1080 needs 2073600 luma bytes and 1036800 chroma bytes. Chroma has half the rows, each
  // as wide as a luma row since Cb and Cr alternate.
  if (srcBytes < w * h * 3 / 2) return false;
  copyRows(dstY, dstStride, src, w, w, h);
  copyRows(dstUv, dstStride, src + w * h, w, w, h / 2);
  return true;
}

}  // namespace brv::vcam
