/*
 * Finds the bytes of one pixel by turning (x, y) into a stored row and a column per plane, then
 * picks them in the order the pixel format dictates. Bounds and the first plane are checked before
 * anything is read, further planes in the formats that use them.
 */
#include "sources/base/frame_pixels.h"

namespace brv {

std::optional<std::array<int, 4>> samplePixel(const VideoFrame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height || !frame.data[0])
    return std::nullopt;
  // Bottom-up frames store the last row first: with height 4, y = 0 reads row 3.
  const int row = frame.topDown ? y : frame.height - 1 - y;
  // Rounded up so that an odd height keeps its last chroma row: 5 rows have 3, and bottom-up y = 4
  // reads chroma row 0.
  const int chromaRows = (frame.height + 1) / 2;
  const int chromaRow = frame.topDown ? y / 2 : chromaRows - 1 - y / 2;
  auto at = [&frame, row](int plane, int rowOf, int column) -> int {
    return frame.data[plane][static_cast<std::ptrdiff_t>(rowOf) * frame.stride[plane] + column];
  };
  switch (frame.format) {
    case PixFmt::Rgba:
    case PixFmt::RgbaPremultiplied:
      return std::array<int, 4>{at(0, row, 4 * x), at(0, row, 4 * x + 1), at(0, row, 4 * x + 2),
                                frame.opaque ? 255 : at(0, row, 4 * x + 3)};
    case PixFmt::Bgra:
    case PixFmt::BgraPremultiplied:
      return std::array<int, 4>{at(0, row, 4 * x + 2), at(0, row, 4 * x + 1), at(0, row, 4 * x),
                                frame.opaque ? 255 : at(0, row, 4 * x + 3)};
    case PixFmt::Nv12:
      if (!frame.data[1]) return std::nullopt;
      // Cb and Cr alternate in plane 1, one pair for two pixels: x = 5 reads columns 4 and 5.
      return std::array<int, 4>{at(0, row, x), at(1, chromaRow, (x / 2) * 2),
                                at(1, chromaRow, (x / 2) * 2 + 1), 255};
    case PixFmt::I420:
      if (!frame.data[1] || !frame.data[2]) return std::nullopt;
      return std::array<int, 4>{at(0, row, x), at(1, chromaRow, x / 2), at(2, chromaRow, x / 2),
                                255};
    case PixFmt::Uyvy:
    case PixFmt::UyvyAlpha: {
      // Four bytes hold two pixels as Cb, Y0, Cr, Y1. For x = 3 the group starts at 4, with Y at
      // 7, Cb at 4 and Cr at 6.
      const int pair = (x / 2) * 4;
      // Alpha lies in its own plane, one byte per pixel; without that plane the pixel counts as
      // opaque.
      const int alpha = frame.format == PixFmt::UyvyAlpha && frame.data[1] ? at(1, row, x) : 255;
      return std::array<int, 4>{at(0, row, pair + 1 + (x % 2) * 2), at(0, row, pair),
                                at(0, row, pair + 2), alpha};
    }
    case PixFmt::Yuyv: {
      // Here luma comes first: x = 3 gives Y at 6, Cb at 5 and Cr at 7.
      const int pair = (x / 2) * 4;
      return std::array<int, 4>{at(0, row, pair + (x % 2) * 2), at(0, row, pair + 1),
                                at(0, row, pair + 3), 255};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace brv
