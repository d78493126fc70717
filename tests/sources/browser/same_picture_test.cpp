// A page's grab is a new frame only where some byte of it differs from the
// frame published last, wherever in the row or the picture that byte is.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "engine/sources/video_frame.h"
#include "sources/browser/same_picture.h"

namespace brv {
namespace {

std::shared_ptr<VideoFrame> frameOfPicture(const QImage& image) {
  auto frame = VideoFrame::allocate(PixFmt::BgraPremultiplied, image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(frame->data[0] + std::size_t(y) * std::size_t(frame->stride[0]),
                image.constScanLine(y), std::size_t(image.width()) * 4);
  return frame;
}

TEST(BrowserSamePicture, AnyChangedPixelMakesANewFrame) {
  QImage page(64, 24, QImage::Format_ARGB32_Premultiplied);
  page.fill(qRgba(10, 20, 30, 255));
  const auto last = frameOfPicture(page);
  EXPECT_TRUE(browser::samePicture(*last, page));

  struct Case {
    const char* name;
    int x, y;
  };
  const Case cases[] = {
      {"the first pixel", 0, 0},
      {"past the first quarter of a row", 16, 5},
      {"the right three quarters' middle", 40, 12},
      {"the last pixel of a row", 63, 7},
      {"the last pixel", 63, 23},
  };
  for (const Case& c : cases) {
    QImage changed = page.copy();
    changed.setPixel(c.x, c.y, qRgba(10, 20, 31, 255));
    EXPECT_FALSE(browser::samePicture(*last, changed)) << c.name;
  }
  // The right three quarters all changed, the left quarter kept.
  QImage right = page.copy();
  for (int y = 0; y < right.height(); ++y)
    for (int x = right.width() / 4; x < right.width(); ++x) right.setPixel(x, y, qRgba(0, 0, 0, 0));
  EXPECT_FALSE(browser::samePicture(*last, right));
  // Another size is another picture, even where the bytes it has agree.
  EXPECT_FALSE(browser::samePicture(*last, page.copy(0, 0, 64, 23)));
  EXPECT_FALSE(browser::samePicture(*last, page.copy(0, 0, 63, 24)));
}

}  // namespace
}  // namespace brv
