/*
 * Compares sizes first, then rows of pixels, stopping at the first difference.
 */
#include "sources/browser/same_picture.h"

#include <QImage>
#include <cstring>

#include "engine/sources/video_frame.h"

namespace brv::browser {

bool samePicture(const VideoFrame& frame, const QImage& image) {
  if (frame.width != image.width() || frame.height != image.height()) return false;
  // Every pixel of a row is four bytes.
  const std::size_t row = std::size_t(image.width()) * 4;
  // Each side has its own row step, so padding past width * 4 bytes is never compared.
  for (int y = 0; y < image.height(); ++y)
    if (std::memcmp(frame.data[0] + std::size_t(y) * std::size_t(frame.stride[0]),
                    image.constScanLine(y), row) != 0)
      return false;
  return true;
}

}  // namespace brv::browser
