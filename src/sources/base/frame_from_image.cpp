/*
 * Copies a QImage into a newly allocated VideoFrame, converting the pixel format first where
 * needed, so the frame does not depend on the image's memory. Source::publishImage sends the
 * result straight to publish.
 */
#include "sources/base/frame_from_image.h"

#include <cstring>

#include "engine/sources/source.h"

namespace brv {

std::shared_ptr<const VideoFrame> frameFromImage(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    auto empty = std::make_shared<VideoFrame>();
    empty->format = PixFmt::RgbaPremultiplied;
    return empty;
  }
  const QImage source = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  std::shared_ptr<VideoFrame> frame =
      VideoFrame::allocate(PixFmt::RgbaPremultiplied, source.width(), source.height());
  const std::size_t row = static_cast<std::size_t>(source.width()) * 4;
  const std::size_t height = static_cast<std::size_t>(source.height());
  const std::size_t sourceStride = static_cast<std::size_t>(source.bytesPerLine());
  const std::size_t frameStride = static_cast<std::size_t>(frame->stride[0]);
  // constBits reads the pixels without detaching, so an image shared with the caller is not
  // deep-copied first.
  const uchar* from = source.constBits();
  // Without padding on either side one copy does it: 1920 by 1080 is 7680 bytes a row, 8294400 in
  // all. Otherwise rows go one by one and padding is left out.
  if (frameStride == row && sourceStride == row) {
    std::memcpy(frame->data[0], from, row * height);
  } else {
    std::uint8_t* to = frame->data[0];
    for (std::size_t y = 0; y < height; ++y, from += sourceStride, to += frameStride)
      std::memcpy(to, from, row);
  }
  return frame;
}

void Source::publishImage(const QImage& image) { publish(frameFromImage(image)); }

}  // namespace brv
