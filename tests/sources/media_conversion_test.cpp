// Decoded pictures of CLI-made files become frames: known layouts wrapped
// in place, everything else converted or scaled.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "media_test_support.h"
#include "sources/media/frame_conv.h"

namespace brv {
namespace {

using test::firstPicture;
using test::mediaFixture;

// The first picture of a raw file of one pixel format, made by the CLI.
test::FramePtr rawPicture(const QString& pixFmt, const QString& size = QStringLiteral("320x180")) {
  // Format and size are part of the name, so different pictures do not share a fixture file. At 25
  // pictures a second, 0.04 s is one picture.
  const std::string path = mediaFixture(
      "raw_" + pixFmt + "_" + size + ".yuv",
      {"-f", "lavfi", "-i", "testsrc2=s=" + size + ":d=0.04", "-f", "rawvideo", "-pix_fmt", pixFmt});
  if (path.empty()) return nullptr;
  // A raw file has no header, so the reader has to be told the pixel format and size it was
  // written with.
  return firstPicture(path, pixFmt.toLatin1().constData(), size.toLatin1().constData());
}

// One row per pixel format: what the decoder delivers and how the wrapped frame must describe it.
// Depth, alignment and chroma shifts are compared just for the PlanarYuv and SemiPlanarYuv rows;
// in the others they are fillers.
struct WrapCase {
  const char* pixFmt;
  PixFmt code;
  int planes;
  int depth;
  // True where the sample bits sit at the top of a 16-bit word, as in p010le; yuv422p10le keeps
  // its 10 bits at the bottom.
  bool msb;
  // Shifts are powers of two: 1 halves the chroma size in that direction, 0 keeps it, so 4:2:2 is
  // 1 across and 0 down.
  int shiftX;
  int shiftY;
  bool fullRange;
};

TEST(MediaConversion, KnownLayoutsAreWrappedWithoutCopying) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const WrapCase cases[] = {
      {"yuv420p", PixFmt::I420, 3, 8, false, 1, 1, false},
      {"yuvj420p", PixFmt::I420, 3, 8, false, 1, 1, true},
      {"yuv422p10le", PixFmt::PlanarYuv, 3, 10, false, 1, 0, false},
      {"p010le", PixFmt::SemiPlanarYuv, 2, 10, true, 1, 1, false},
      {"nv12", PixFmt::Nv12, 2, 8, false, 1, 1, false},
      {"yuyv422", PixFmt::Yuyv, 1, 8, false, 1, 1, false},
      {"uyvy422", PixFmt::Uyvy, 1, 8, false, 1, 1, false},
      {"rgba", PixFmt::Rgba, 1, 8, false, 1, 1, false},
      {"bgra", PixFmt::Bgra, 1, 8, false, 1, 1, false},
  };
  // One converter serves all rows, so it also has to cope with the format changing from one
  // picture to the next.
  FrameConv conv;
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.pixFmt);
    test::FramePtr picture = rawPicture(QString::fromLatin1(c.pixFmt));
    ASSERT_TRUE(picture);
    auto frame = conv.convert(picture.get());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, c.code);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 180);
    for (int i = 0; i < c.planes; ++i) {
      // Equal addresses prove the wrapping: a copy would have the same pixels but another pointer.
      EXPECT_EQ(frame->data[i], picture->data[i]) << "plane " << i;
      EXPECT_EQ(frame->stride[i], picture->linesize[i]);
    }
    EXPECT_EQ(frame->fullRange, c.fullRange);
    if (c.code == PixFmt::PlanarYuv || c.code == PixFmt::SemiPlanarYuv) {
      EXPECT_EQ(frame->bitDepth, c.depth);
      EXPECT_EQ(frame->msbAligned, c.msb);
      EXPECT_EQ(frame->chromaShiftX, c.shiftX);
      EXPECT_EQ(frame->chromaShiftY, c.shiftY);
    }
    // The frame keeps the planes alive after the decoder's picture is gone.
    picture.reset();
    EXPECT_NE(frame->data[0], nullptr);
    // The pointer alone would stay non-null even if the memory were released, so a byte is really
    // read; volatile keeps the read from being optimised away.
    volatile std::uint8_t first = frame->data[0][0];
    (void)first;
  }
}

TEST(MediaConversion, OtherLayoutsAreConverted) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  FrameConv conv;
  // Alpha in a layout the GPU does not read: RGBA.
  test::FramePtr alpha = rawPicture(QStringLiteral("yuva420p"));
  ASSERT_TRUE(alpha);
  auto rgba = conv.convert(alpha.get());
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->format, PixFmt::Rgba);
  // A different address shows that the pixels went to a new buffer.
  EXPECT_NE(rgba->data[0], alpha->data[0]);

  // A picture stored bottom-up is converted to NV12, the right way up.
  test::FramePtr picture = rawPicture(QStringLiteral("yuv420p"));
  ASSERT_TRUE(picture);
  // The clone shares the pixel buffers but has its own pointers and line sizes, so the original
  // stays upright for the comparison at the end.
  test::FramePtr flipped(av_frame_clone(picture.get()));
  for (int i = 0; i < 3; ++i) {
    // Chroma planes of 4:2:0 have half the rows, rounded up: 180 rows of luma, 90 of chroma.
    const int rows = i == 0 ? flipped->height : (flipped->height + 1) / 2;
    // Each plane now starts at its last row, 179 lines down for luma, and the negative line size
    // walks back up. No pixel is moved.
    flipped->data[i] += static_cast<std::ptrdiff_t>(rows - 1) * flipped->linesize[i];
    flipped->linesize[i] = -flipped->linesize[i];
  }
  auto nv12 = conv.convert(flipped.get());
  ASSERT_TRUE(nv12);
  EXPECT_EQ(nv12->format, PixFmt::Nv12);
  EXPECT_EQ(nv12->width, 320);
  // The bottom row of the picture is the top row of the frame.
  EXPECT_NEAR(nv12->data[0][5], picture->data[0][179 * picture->linesize[0] + 5], 2);
}

TEST(MediaConversion, MatrixFollowsColourSpaceOrHeight) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  FrameConv conv;
  test::FramePtr sd = rawPicture(QStringLiteral("yuv420p"), QStringLiteral("640x480"));
  test::FramePtr hd = rawPicture(QStringLiteral("yuv420p"), QStringLiteral("1280x720"));
  ASSERT_TRUE(sd && hd);
  // Neither picture carries a colour space tag, so 480 rows give 601 and 720 rows give 709.
  EXPECT_EQ(conv.convert(sd.get())->matrix, 601);
  EXPECT_EQ(conv.convert(hd.get())->matrix, 709);
  // Untagged pictures choose by their height, whatever their width.
  const struct {
    const char* size;
    int matrix;
  } untagged[] = {{"1920x576", 601}, {"704x720", 709}, {"720x1080", 709}, {"1280x480", 601}};
  // The sizes set width against height: 704x720 is narrow yet gets 709, 1280x480 is wide yet gets
  // 601. 576 rows still count as 601.
  for (const auto& c : untagged) {
    test::FramePtr picture = rawPicture(QStringLiteral("yuv420p"), QString::fromLatin1(c.size));
    ASSERT_TRUE(picture) << c.size;
    EXPECT_EQ(conv.convert(picture.get())->matrix, c.matrix) << c.size;
  }
  // A tag wins over the height: the 480-row picture becomes 709 and the 720-row one 601. Just the
  // tag changes, the pixels are left alone.
  sd->colorspace = AVCOL_SPC_BT709;
  EXPECT_EQ(colourMatrixOf(sd.get()), 709);
  hd->colorspace = AVCOL_SPC_SMPTE170M;
  EXPECT_EQ(colourMatrixOf(hd.get()), 601);
  hd->colorspace = AVCOL_SPC_BT2020_NCL;
  EXPECT_EQ(colourMatrixOf(hd.get()), 2020);
}

TEST(MediaConversion, ScaleGivesRgbaOfTheAskedSize) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  FrameConv conv;
  // One 8-bit planar and one 10-bit semi-planar source, so scaling is checked from both kinds of
  // layout.
  for (const char* fmt : {"yuv420p", "p010le"}) {
    test::FramePtr picture = rawPicture(QString::fromLatin1(fmt));
    ASSERT_TRUE(picture);
    // 320x180 to 192x108 is a factor of 0.6 in both directions. Unlike convert, which keeps
    // yuv420p as it is, scale gives RGBA for it.
    auto frame = conv.scale(picture.get(), 192, 108);
    ASSERT_TRUE(frame) << fmt;
    EXPECT_EQ(frame->format, PixFmt::Rgba);
    EXPECT_EQ(frame->width, 192);
    EXPECT_EQ(frame->height, 108);
  }
}

}  // namespace
}  // namespace brv
