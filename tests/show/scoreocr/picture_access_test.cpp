// Frames of every layout as RGB pictures, pixel buffers through their plane
// descriptors, region rectangles and grey channels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "engine/sources/pixel_buffer.h"
#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/region_picture.h"

using namespace brv;
using namespace brv::ocr;

namespace {

// A frame over memory of its own, every plane filled with one byte pattern
// per pixel; strides carry `padding` bytes more than a row needs.
struct TestFrame {
  VideoFrame frame;
  // The frame's data pointers lead into these vectors, so a frame is readable only while its
  // TestFrame lives, and a copied TestFrame would still point at the first one's bytes.
  std::vector<std::vector<std::uint8_t>> planes;

  TestFrame(PixFmt format, int w, int h, int padding = 0) {
    frame.format = format;
    frame.width = w;
    frame.height = h;
    const auto plane = [&](int i, int rowBytes, int rows) {
      // Every row gets the padding, the last one too, so a plane is exactly stride times rows
      // bytes long and starts as zeros.
      planes.emplace_back(static_cast<std::size_t>(rowBytes + padding) * rows, 0);
      frame.stride[i] = rowBytes + padding;
    };
    // Chroma sides round up, so an odd picture keeps a sample for its last column and row: 7 x 5
    // has 4 x 3 chroma samples, and a packed 4:2:2 row of 7 pixels takes 4 x 4 = 16 bytes.
    const int half = (w + 1) / 2, halfH = (h + 1) / 2;
    // The cases are the numeric codes of PixFmt. A code not listed gets one plane of four bytes a
    // pixel, which serves the RGB layouts and also the made-up code 42 below.
    switch (static_cast<int>(format)) {
      case 3:
        plane(0, w, h);
        plane(1, half * 2, halfH);
        break;
      case 4:
        plane(0, w, h);
        plane(1, half, halfH);
        plane(2, half, halfH);
        break;
      case 5:
      case 6:
      case 8:
        plane(0, half * 4, h);
        break;
      case 9:
        plane(0, w * 2, h);
        plane(1, half * 2, halfH);
        plane(2, half * 2, halfH);
        break;
      case 10:
        plane(0, w, h);
        plane(1, half * 2, halfH);
        break;
      default:
        plane(0, w * 4, h);
        break;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) frame.data[i] = planes[i].data();
  }

  // Sets every luma sample to y and every chroma sample to cb, cr.
  void fillYuv(int y, int cb, int cr) {
    // The patterns run over the whole buffer, padding included, without restarting at each row.
    // They stay in phase only while a stride is a multiple of 2 for paired chroma and of 4 for
    // packed pixels. At width 7 with padding 12 the strides are 20 and 28, so both hold.
    const VideoFrame& f = frame;
    switch (static_cast<int>(f.format)) {
      case 3:
        std::fill(planes[0].begin(), planes[0].end(), y);
        for (std::size_t i = 0; i < planes[1].size(); ++i) planes[1][i] = i % 2 ? cr : cb;
        break;
      case 4:
        std::fill(planes[0].begin(), planes[0].end(), y);
        std::fill(planes[1].begin(), planes[1].end(), cb);
        std::fill(planes[2].begin(), planes[2].end(), cr);
        break;
      case 5:
      case 8:
        // Here chroma comes first: the bytes run Cb, Y, Cr, Y. The next case has luma first: Y,
        // Cb, Y, Cr.
        for (std::size_t i = 0; i < planes[0].size(); ++i)
          planes[0][i] = i % 2 ? y : (i % 4 == 0 ? cb : cr);
        break;
      case 6:
        for (std::size_t i = 0; i < planes[0].size(); ++i)
          planes[0][i] = i % 2 == 0 ? y : (i % 4 == 1 ? cb : cr);
        break;
      case 10:
        std::fill(planes[0].begin(), planes[0].end(), y);
        for (std::size_t i = 0; i < planes[1].size(); ++i) planes[1][i] = i % 2 ? cr : cb;
        break;
      // The 16-bit planar layout is not filled here; its test writes the words itself, because
      // their value depends on the alignment.
      default:
        break;
    }
  }
};

// Drops the alpha byte, so expected colours can be written as plain 0xRRGGBB.
QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace

TEST(OcrFrames, YuvLayoutsInBothRanges) {
  struct Case {
    PixFmt format;
    bool full;
    int y, cb, cr;
    QRgb rgb;
  };
  for (const PixFmt format : {PixFmt::Nv12, PixFmt::I420, PixFmt::Uyvy, PixFmt::Yuyv,
                              PixFmt::UyvyAlpha, PixFmt::SemiPlanarYuv}) {
    for (const Case c :
         {Case{format, false, 16, 128, 128, 0x000000}, Case{format, false, 235, 128, 128, 0xFFFFFF},
          Case{format, true, 255, 128, 128, 0xFFFFFF}, Case{format, true, 0, 128, 128, 0x000000},
          // A saturated limited-range red of BT.709: Y 63, Cb 102, Cr 240.
          Case{format, false, 63, 102, 240, 0xFF0000}}) {
      // The padded run catches a conversion that takes the row width for the stride: with 12 bytes
      // more in each row, the later rows would be read from the wrong place.
      for (const int padding : {0, 12}) {
        TestFrame t(format, 7, 5, padding);  // odd sizes
        t.frame.fullRange = c.full;
        t.fillYuv(c.y, c.cb, c.cr);
        const QImage image = frameToImage(t.frame);
        ASSERT_EQ(image.size(), QSize(7, 5)) << static_cast<int>(format);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // The last pixel of a 7 x 5 picture takes its colour from chroma column 3, row 2, the
        // samples that exist only because the halves round up.
        const QRgb got = pixel(image, 6, 4);
        // One step of rounding is allowed. For the red case, luma gives (63 - 16) x 255 / 219 =
        // 54.7 and Cr adds 200.8, about 255 together, while green comes out near 0.6, which may
        // round either way.
        EXPECT_NEAR(qRed(got), qRed(c.rgb), 1) << static_cast<int>(format) << " y " << c.y;
        EXPECT_NEAR(qGreen(got), qGreen(c.rgb), 1) << static_cast<int>(format) << " y " << c.y;
        EXPECT_NEAR(qBlue(got), qBlue(c.rgb), 1) << static_cast<int>(format) << " y " << c.y;
      }
    }
  }
}

TEST(OcrFrames, FourByteLayoutsAndHighBitDepths) {
  struct Case {
    PixFmt format;
    std::array<std::uint8_t, 4> bytes;
    QRgb rgb;
  };
  // Straight alpha scales the colour over black and rounds down: 200 x 127 / 255 = 99.6 becomes
  // 0x63. Premultiplied layouts ignore the alpha byte, so alpha 0 or 9 leaves the colour as
  // stored.
  for (const Case c : {Case{PixFmt::Rgba, {200, 100, 50, 0}, 0x000000},  // straight alpha 0
                       Case{PixFmt::Rgba, {200, 100, 50, 255}, 0xC86432},
                       Case{PixFmt::Rgba, {200, 100, 50, 127}, 0x633118},
                       Case{PixFmt::RgbaPremultiplied, {200, 100, 50, 0}, 0xC86432},
                       Case{PixFmt::Bgra, {50, 100, 200, 255}, 0xC86432},
                       Case{PixFmt::BgraPremultiplied, {50, 100, 200, 9}, 0xC86432}}) {
    TestFrame t(c.format, 3, 3, 4);
    // The byte pattern is counted from the start of each row, so it stays in step with the pixels
    // whatever the stride.
    for (std::size_t i = 0; i < t.planes[0].size(); ++i)
      t.planes[0][i] = c.bytes[(i % t.frame.stride[0]) % 4];
    EXPECT_EQ(pixel(frameToImage(t.frame), 2, 2), c.rgb) << static_cast<int>(c.format);
  }
  // A layout whose alpha byte is padding reads as opaque.
  TestFrame opaque(PixFmt::Rgba, 2, 2);
  for (std::size_t i = 0; i < opaque.planes[0].size(); ++i)
    opaque.planes[0][i] = i % 4 == 3 ? 0 : 200;
  // Without this flag the alpha bytes of 0 would turn the picture black, as in the first case
  // above.
  opaque.frame.opaque = true;
  EXPECT_EQ(pixel(frameToImage(opaque.frame), 0, 0), 0xC8C8C8u);

  // 10-bit planar 4:2:0 in 16-bit words, low-aligned and MSB-aligned.
  for (const bool msb : {false, true}) {
    TestFrame t(PixFmt::PlanarYuv, 4, 4);
    t.frame.bitDepth = 10;
    t.frame.msbAligned = msb;
    t.frame.fullRange = true;
    // Both words hold the 10-bit code 800, which is 200 in 8 bits: low-aligned it is 200 << 2 =
    // 800, in the top bits 800 << 6 = 200 << 8 = 51200.
    const int word = msb ? (200 << 8) : (200 << 2);
    const int chroma = msb ? (128 << 8) : (128 << 2);
    for (int p = 0; p < 3; ++p)
      for (std::size_t i = 0; i + 1 < t.planes[p].size(); i += 2) {
        const int w = p == 0 ? word : chroma;
        // Low byte first, as little-endian words lie in memory.
        t.planes[p][i] = w & 0xFF;
        t.planes[p][i + 1] = w >> 8;
      }
    EXPECT_EQ(pixel(frameToImage(t.frame), 3, 3), 0xC8C8C8u) << msb;
  }
  // Codes outside 0..10 are black at the right size.
  TestFrame odd(static_cast<PixFmt>(42), 3, 2);
  const QImage black = frameToImage(odd.frame);
  EXPECT_EQ(black.size(), QSize(3, 2));
  EXPECT_EQ(pixel(black, 1, 1), 0u);
}

TEST(OcrFrames, RectanglesStepsAndRowOrder) {
  TestFrame t(PixFmt::Nv12, 1920, 1080);
  t.frame.fullRange = true;
  t.fillYuv(100, 128, 128);
  // A null rectangle means the whole picture. Step 2 keeps every second pixel each way, and a step
  // of 0 or less counts as 1.
  EXPECT_EQ(frameToImage(t.frame, QRect(), 2).size(), QSize(960, 540));
  EXPECT_EQ(frameToImage(t.frame, QRect(), 0).size(), QSize(1920, 1080));
  EXPECT_EQ(frameToImage(t.frame, QRect(), -3).size(), QSize(1920, 1080));
  // A rectangle is cut to the picture: 1920 - 1900 = 20 wide and 1080 - 1000 = 80 high. One wholly
  // outside gives a null picture.
  EXPECT_EQ(frameToImage(t.frame, QRect(1900, 1000, 100, 100)).size(), QSize(20, 80));
  EXPECT_TRUE(frameToImage(t.frame, QRect(2000, 0, 10, 10)).isNull());

  // The rows hold 0, 100 and 200 in all four bytes. The layout is premultiplied so that the alpha
  // bytes do not darken them; bottom-up, the last row in memory, 200 or 0xC8, becomes the top one.
  TestFrame rows(PixFmt::RgbaPremultiplied, 2, 3);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 8; ++i) rows.planes[0][y * 8 + i] = static_cast<std::uint8_t>(y * 100);
  const QImage down = frameToImage(rows.frame);
  rows.frame.topDown = false;
  const QImage up = frameToImage(rows.frame);
  EXPECT_EQ(pixel(down, 0, 0), 0u);
  EXPECT_EQ(pixel(up, 0, 0), 0xC8C8C8u);
  EXPECT_EQ(up.mirrored(false, true), down);
}

TEST(OcrFrames, UnreadableFramesGiveNullPictures) {
  TestFrame t(PixFmt::Rgba, 8, 4);
  VideoFrame narrow = t.frame;
  // A row of 8 four-byte pixels needs 32 bytes.
  narrow.stride[0] = 8;  // smaller than the row of 8 pixels
  EXPECT_TRUE(frameToImage(narrow).isNull());
  VideoFrame nv12 = TestFrame(PixFmt::Nv12, 8, 4).frame;
  nv12.data[1] = nullptr;
  EXPECT_TRUE(frameToImage(nv12).isNull());
  VideoFrame gpu = t.frame;
  int handle = 0;
  // A context marks the frame as held on the GPU, so it is refused even though its data pointers
  // are still set.
  gpu.cudaContext = &handle;
  EXPECT_FALSE(cpuReadable(gpu));
  EXPECT_TRUE(frameToImage(gpu).isNull());
  VideoFrame none;
  EXPECT_FALSE(cpuReadable(none));
  EXPECT_TRUE(frameToImage(none).isNull());
  EXPECT_TRUE(cpuReadable(t.frame));
}

TEST(OcrFrames, PixelBuffersReadThroughTheirPlanes) {
  std::vector<std::uint8_t> luma(16 * 4, 235), chroma(16 * 2, 128);
  PixelBuffer buffer;
  buffer.width = 16;
  buffer.height = 4;
  buffer.plane[0] = luma.data();
  buffer.plane[1] = chroma.data();
  buffer.bytesPerRow[0] = buffer.bytesPerRow[1] = 16;
  // The test sets no size, format or planes on the frame itself; they come from the buffer. The
  // buffer has no lock callbacks yet and must still be readable.
  VideoFrame frame;
  frame.pixelBuffer = &buffer;
  EXPECT_TRUE(cpuReadable(frame));
  // '420v' is limited range and '420f' full, whatever the frame says.
  for (const bool frameFull : {false, true}) {
    frame.fullRange = frameFull;
    buffer.format = fourCharCode("420v");
    // Luma 235 is white in limited range, but in full range it stays 235, which is 0xEB.
    EXPECT_EQ(pixel(frameToImage(frame), 0, 0), 0xFFFFFFu);
    buffer.format = fourCharCode("420f");
    EXPECT_EQ(pixel(frameToImage(frame), 0, 0), 0xEBEBEBu);
  }
  // 10-bit 'x420' words: the upper byte is the sample.
  std::vector<std::uint8_t> luma10(32 * 4), chroma10(32 * 2);
  // The low byte is filled with bits that must not change the result.
  for (std::size_t i = 0; i < luma10.size(); i += 2) {
    luma10[i] = 0x3F;
    luma10[i + 1] = 200;
  }
  for (std::size_t i = 0; i < chroma10.size(); i += 2) chroma10[i + 1] = 128;
  buffer.format = fourCharCode("xf20");
  buffer.plane[0] = luma10.data();
  buffer.plane[1] = chroma10.data();
  buffer.bytesPerRow[0] = buffer.bytesPerRow[1] = 32;
  // The sample 200 comes out unstretched, so the range is full; limited range would give (200 -
  // 16) x 255 / 219 = 214.
  EXPECT_EQ(pixel(frameToImage(frame), 5, 3), 0xC8C8C8u);
  // A buffer that cannot be locked, an unknown format, no plane: null.
  int unlocks = 0;
  buffer.lockReadOnly = [] { return false; };
  buffer.unlockReadOnly = [&unlocks] { ++unlocks; };
  EXPECT_TRUE(frameToImage(frame).isNull());
  // A lock that failed must not be released, while each one that succeeded is released once, also
  // when the format then turns out to be unknown.
  EXPECT_EQ(unlocks, 0);
  buffer.lockReadOnly = [] { return true; };
  EXPECT_FALSE(frameToImage(frame).isNull());
  EXPECT_EQ(unlocks, 1);
  buffer.format = fourCharCode("y416");
  EXPECT_TRUE(frameToImage(frame).isNull());
  EXPECT_EQ(unlocks, 2);
  buffer.format = fourCharCode("BGRA");
  buffer.plane[0] = nullptr;
  EXPECT_TRUE(frameToImage(frame).isNull());
}

TEST(OcrFrames, RegionRectanglesStayInsideThePicture) {
  struct Case {
    const char* region;
    QRect rect;
  };
  // An empty region shows the defaults: 0.4, 0.4, 0.2 and 0.1 of the picture. Both edges are
  // clamped, not the origin alone: x -5 with width 1 ends at -4, left of the picture, and keeps
  // one pixel instead of sliding in at full width. Zero and negative sizes also give one pixel.
  for (const Case c :
       {Case{R"({})", QRect(40, 40, 20, 10)}, Case{R"({"x":1.0})", QRect(99, 40, 1, 10)},
        Case{R"({"w":0})", QRect(40, 40, 1, 10)},
        Case{R"({"x":-5,"w":1e9})", QRect(0, 40, 100, 10)},
        Case{R"({"x":-5,"w":1})", QRect(0, 40, 1, 10)},
        Case{R"({"x":0.5,"w":-3,"y":7})", QRect(50, 99, 1, 1)}}) {
    const OcrRegion region = regionFromJson(nlohmann::json::parse(c.region));
    EXPECT_EQ(regionRect(region, 100, 100), c.rect) << c.region;
  }
  // A picture without pixels has no room for the one-pixel minimum, so the rectangle is null.
  EXPECT_TRUE(regionRect(OcrRegion{}, 0, 0).isNull());
}

TEST(OcrFrames, GreyChannels) {
  QImage red(2, 1, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  // Near the BT.709 share of red, 0.2126 x 255 = 54.2, and far from the 76 that BT.601's 0.299
  // would give.
  EXPECT_EQ(channelGray(red, "Luma").data[0], 53);
  EXPECT_EQ(channelGray(red, "Brightest").data[0], 255);
  EXPECT_EQ(channelGray(red, "Green").data[0], 0);
  EXPECT_EQ(channelGray(red, "luma").data[0], 255);  // exact names only
  EXPECT_TRUE(channelGray(QImage(), "Red").empty());
  EXPECT_TRUE(regionGray(QImage(), OcrRegion{}).empty());
  QImage picture(100, 50, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(10, 20, 30));
  const Gray g = regionGray(picture, OcrRegion{});
  // The default region of a 100 x 50 picture is 0.2 x 100 = 20 by 0.1 x 50 = 5 pixels, and its
  // default channel yields 30, the largest of the three components.
  EXPECT_EQ(g.width, 20);
  EXPECT_EQ(g.height, 5);
  EXPECT_EQ(g.data[0], 30);
}

TEST(OcrFrames, Nv12RowsMatchPlanarOnes) {
  // The same random samples as NV12 and as I420 convert alike, whatever
  // column a rectangle starts at.
  std::mt19937 random(3);
  // Width 33 gives 17 chroma columns, the last shared by no second pixel. With no padding, sample
  // i of the planar chroma matches bytes 2i and 2i + 1 of the interleaved plane. The fixed seed
  // makes a failure repeatable.
  TestFrame nv12(PixFmt::Nv12, 33, 9), i420(PixFmt::I420, 33, 9);
  for (std::size_t i = 0; i < nv12.planes[0].size(); ++i)
    nv12.planes[0][i] = i420.planes[0][i] = random() & 0xFF;
  for (std::size_t i = 0; i < i420.planes[1].size(); ++i) {
    i420.planes[1][i] = nv12.planes[1][2 * i] = random() & 0xFF;
    i420.planes[2][i] = nv12.planes[1][2 * i + 1] = random() & 0xFF;
  }
  // Column 1 starts on the second pixel of a chroma pair, and the last rectangle starts on one too
  // and ends at the unpaired column 32.
  for (const QRect rect : {QRect(), QRect(1, 0, 32, 9), QRect(4, 2, 7, 5), QRect(31, 8, 2, 1)})
    EXPECT_EQ(frameToImage(nv12.frame, rect), frameToImage(i420.frame, rect))
        << rect.x() << "," << rect.y();
}
