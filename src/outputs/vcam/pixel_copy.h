// Copying captured pictures into a camera device's buffer: rows between
// strides, the byte-pair swap that turns UYVY into YUYV, and NV12's two
// planes. Pure functions on memory; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brv::vcam {

// `rows` rows of `rowBytes` bytes from `src` (rows `srcStride` apart) to
// `dst` (rows `dstStride` apart); one block copy when both strides equal
// the row length.
void copyRows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
              std::size_t rowBytes, std::size_t rows);

// `bytes` bytes (even) with every pair of bytes swapped: Cb Y0 Cr Y1
// becomes Y0 Cb Y1 Cr. `dst` and `src` may be the same buffer.
void swapPairs(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes);

// copyRows with the pair swap of every row.
void swapPairRows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                  std::size_t rowBytes, std::size_t rows);

// UYVY in BT.709 limited range to YUYV in BT.601 limited range, which is
// what camera readers assume of YUYV: the pair swap with both luma values
// and the chroma pair moved by the fixed 3x3 matrix between the two. `bytes`
// is a multiple of four.
void uyvy709ToYuyv601(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes);
void uyvy709ToYuyv601Rows(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* src, std::size_t srcStride,
                          std::size_t rowBytes, std::size_t rows);

// An NV12 picture of width x height whose planes lie packed in `src` (luma
// rows of `width` bytes, then at width x height the chroma rows of `width`
// bytes) into a buffer whose luma plane starts at `dstY` and chroma plane at
// `dstUv`, rows `dstStride` apart. False (nothing copied) when `srcBytes`
// is shorter than width x height x 3 / 2.
bool copyNv12(std::uint8_t* dstY, std::uint8_t* dstUv, std::size_t dstStride, const std::uint8_t* src,
              std::size_t srcBytes, int width, int height);

}  // namespace brv::vcam
