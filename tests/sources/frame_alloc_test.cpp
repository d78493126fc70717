// Plane layouts of pooled frames and frames copied from Qt images.
#include <gtest/gtest.h>

#include <QImage>

#include "engine/sources/video_frame.h"
#include "sources/base/frame_from_image.h"
#include "sources/base/frame_pool.h"

namespace brv {
namespace {

// Checks the memory layout of video frames made in two ways: VideoFrame::allocate, which takes its
// buffer from the shared pool, and frameFromImage, which copies a QImage. The first test walks a
// table of these cases, comparing buffer size, plane offsets and strides with worked-out numbers.
// The others cover refused sizes, padded image rows, conversion to premultiplied colour and the
// null image.
struct LayoutCase {
  PixFmt format;
  int w, h;
  std::size_t bytes;
  std::ptrdiff_t offset1, offset2;  // -1: plane unused
  int stride0, stride1, stride2;
};

TEST(FrameAllocate, PlaneLayoutPerFormat) {
  const LayoutCase cases[] = {
      // Odd sizes round the chroma up: 960 by 540 for 1919 by 1079.
      {PixFmt::Nv12, 1919, 1079, 1919u * 1079 + 2u * 960 * 540, 1919 * 1079, -1, 1919, 1920, 0},
      {PixFmt::I420, 1919, 1079, 1919u * 1079 + 2u * 960 * 540, 1919 * 1079,
       1919 * 1079 + 960 * 540, 1919, 960, 960},
      {PixFmt::Uyvy, 7, 3, 4u * 4 * 3, -1, -1, 16, 0, 0},
      {PixFmt::Yuyv, 8, 2, 4u * 4 * 2, -1, -1, 16, 0, 0},
      // The alpha plane follows the packed picture, one byte per pixel.
      {PixFmt::UyvyAlpha, 7, 3, 3u * (4 * 4 + 7), 4 * 4 * 3, -1, 16, 7, 0},
      {PixFmt::Rgba, 5, 3, 60, -1, -1, 20, 0, 0},
      {PixFmt::BgraPremultiplied, 5, 3, 60, -1, -1, 20, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::shared_ptr<VideoFrame> f = VideoFrame::allocate(c.format, c.w, c.h);
    ASSERT_TRUE(f);
    // Packed 4:2:2 stores two pixels in 4 bytes, so a width of 7 rounds up to 4 pairs: 16 bytes a
    // row, 48 for 3 rows. With alpha, 7 more bytes a row make 69.
    EXPECT_TRUE(FramePool::shared().hasList(c.bytes));  // the buffer's exact size
    EXPECT_EQ(f->format, c.format);
    EXPECT_EQ(f->width, c.w);
    EXPECT_EQ(f->height, c.h);
    ASSERT_NE(f->data[0], nullptr);
    auto offset = [&](int plane) -> std::ptrdiff_t {
      // An unused plane has a null pointer and maps to -1, which no plane placed after the first
      // can give.
      return f->data[plane] ? f->data[plane] - f->data[0] : -1;
    };
    EXPECT_EQ(offset(1), c.offset1);
    EXPECT_EQ(offset(2), c.offset2);
    EXPECT_EQ(f->stride[0], c.stride0);
    EXPECT_EQ(f->stride[1], c.stride1);
    EXPECT_EQ(f->stride[2], c.stride2);
    // Defaults of a pooled frame.
    EXPECT_EQ(f->timeUs, 0);
    EXPECT_FALSE(f->fullRange);
    EXPECT_EQ(f->matrix, 709);
    EXPECT_EQ(f->bitDepth, 8);
    EXPECT_TRUE(f->topDown);
    EXPECT_EQ(f->pixelBuffer, nullptr);
    EXPECT_EQ(f->cudaContext, nullptr);
    EXPECT_TRUE(f->owner);
  }
}

TEST(FrameAllocate, NoFrameForEmptyOrNegativeSizes) {
  // The pool is shared with other tests, so only the change in its counter means anything.
  const std::uint64_t fresh = FramePool::shared().freshAllocations();
  EXPECT_FALSE(VideoFrame::allocate(PixFmt::Rgba, 0, 10));
  EXPECT_FALSE(VideoFrame::allocate(PixFmt::Nv12, 10, -1));
  EXPECT_FALSE(VideoFrame::allocate(PixFmt::Uyvy, -2, -2));
  EXPECT_EQ(FramePool::shared().freshAllocations(), fresh);
}

TEST(FrameFromImage, PaddedRowsAreCopiedRowByRow) {
  // 3 pixels of 4 bytes in rows of 16 bytes: the image's rows carry padding.
  alignas(16) uchar pixels[16 * 2] = {};
  // Values differ between neighbouring bytes and rows: row 1, pixel 2, byte 3 holds 10 + 2 + 3 =
  // 15 at index 27.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int b = 0; b < 4; ++b) pixels[y * 16 + x * 4 + b] = static_cast<uchar>(10 * y + x + b);
  pixels[12] = pixels[28] = 0xEE;  // padding that must not reach the frame
  // This constructor wraps the array without copying it, so pixels must outlive the image.
  const QImage image(pixels, 3, 2, 16, QImage::Format_RGBA8888_Premultiplied);
  ASSERT_EQ(image.bytesPerLine(), 16);

  std::shared_ptr<const VideoFrame> f = frameFromImage(image);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->format, PixFmt::RgbaPremultiplied);
  EXPECT_EQ(f->stride[0], 12);
  // The frame's rows are 12 bytes apart and the image's 16. Frame byte 12 must equal pixels[16];
  // one straight copy of the block would put the 0xEE from pixels[12] there.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(f->data[0][y * 12 + i], pixels[y * 16 + i]) << y << "," << i;
}

TEST(FrameFromImage, ConvertsToPremultipliedAndKeepsDefaults) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
  image.setPixelColor(1, 0, QColor(0, 0, 255));
  std::shared_ptr<const VideoFrame> f = frameFromImage(image);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data[0][0], 128);  // red multiplied by alpha, R first
  EXPECT_EQ(f->data[0][3], 128);
  // Byte 6 is the blue of the second pixel (4 + 2), which is opaque and so keeps its full 255.
  EXPECT_EQ(f->data[0][6], 255);
  EXPECT_EQ(f->matrix, 709);
  EXPECT_FALSE(f->fullRange);
  EXPECT_TRUE(f->topDown);

  // A null image gives a real frame of size 0 by 0, whereas VideoFrame::allocate returns null for
  // an empty size.
  std::shared_ptr<const VideoFrame> none = frameFromImage(QImage());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->width, 0);
  EXPECT_EQ(none->height, 0);
}

}  // namespace
}  // namespace brv
