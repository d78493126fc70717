#include <gtest/gtest.h>

#include <vector>

#include "outputs/netvideo/common/placeholder_card.h"
#include "outputs/netvideo/ndi/ndi_frame_map.h"
#include "short_buffer.h"

using namespace brv;
using namespace brv::ndi;

namespace {

video_frame_v2_t pictureOf(std::uint32_t cc, int w, int h, int stride, std::vector<std::uint8_t>& bytes) {
  bytes.assign(std::size_t(stride) * h * 2, 7);
  video_frame_v2_t f;
  f.FourCC = cc;
  f.xres = w;
  f.yres = h;
  f.line_stride_in_bytes = stride;
  f.p_data = bytes.data();
  return f;
}

}  // namespace

// Every supported layout: its frame format, whether it is copied, and
// where its planes start.
TEST(NdiFrameMap, LayoutsAndPlanes) {
  const int w = 8, h = 6;
  struct Case {
    std::uint32_t cc;
    int stride;
    PixFmt format;
    bool copied;
    long plane1, plane2;  // offsets from the data, -1: none
  } cases[] = {
      {kUyvy, 16, PixFmt::Uyvy, false, -1, -1},
      {kUyva, 16, PixFmt::UyvyAlpha, false, 96, -1},
      {kBgra, 32, PixFmt::Bgra, false, -1, -1},
      {kRgba, 32, PixFmt::Rgba, false, -1, -1},
      {kNv12, 8, PixFmt::Nv12, false, 48, -1},
      {kI420, 8, PixFmt::I420, false, 48, 48 + 4 * 3},
      {kYv12, 8, PixFmt::I420, false, 48 + 4 * 3, 48},
      {kBgrx, 32, PixFmt::Bgra, true, -1, -1},
      {kRgbx, 32, PixFmt::Rgba, true, -1, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    const video_frame_v2_t in = pictureOf(c.cc, w, h, c.stride, bytes);
    auto owner = std::make_shared<int>(1);
    MappedFrame m = mapVideo(in, owner);
    ASSERT_TRUE(m.frame) << c.cc;
    EXPECT_EQ(m.frame->format, c.format) << c.cc;
    EXPECT_EQ(m.copied, c.copied) << c.cc;
    EXPECT_EQ(m.frame->width, w);
    EXPECT_EQ(m.frame->height, h);
    if (c.copied) {
      EXPECT_NE(m.frame->data[0], bytes.data());
      EXPECT_EQ(m.frame->data[0][3], 255);  // alpha made opaque
      EXPECT_EQ(m.frame->data[0][0], 7);
      EXPECT_EQ(owner.use_count(), 1);  // the runtime's buffer is not held
      continue;
    }
    EXPECT_EQ(m.frame->data[0], bytes.data()) << c.cc;
    EXPECT_EQ(m.frame->stride[0], c.stride);
    EXPECT_EQ(m.frame->data[1] ? m.frame->data[1] - bytes.data() : -1, c.plane1) << c.cc;
    EXPECT_EQ(m.frame->data[2] ? m.frame->data[2] - bytes.data() : -1, c.plane2) << c.cc;
    EXPECT_EQ(owner.use_count(), 2);  // the frame keeps the runtime's buffer
  }
}

// Pictures that cannot be shown are refused with a reason, never mapped.
TEST(NdiFrameMap, RefusesBadPictures) {
  struct Case {
    const char* what;
    std::uint32_t cc;
    int w, h, stride;
    bool data;
  } cases[] = {
      {"unknown FourCC", fourcc('A', 'B', 'C', 'D'), 8, 6, 32, true},
      {"short stride", kUyvy, 8, 6, 15, true},
      {"short BGRX stride", kBgrx, 8, 6, 31, true},
      {"no width", kUyvy, 0, 6, 16, true},
      {"negative stride", kUyvy, 8, 6, -16, true},
      {"no data", kUyvy, 8, 6, 16, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    video_frame_v2_t in = pictureOf(c.cc, c.w, c.h, std::abs(c.stride), bytes);
    in.line_stride_in_bytes = c.stride;
    if (!c.data) in.p_data = nullptr;
    MappedFrame m = mapVideo(in, nullptr);
    EXPECT_FALSE(m.frame) << c.what;
    EXPECT_FALSE(m.refusal.empty()) << c.what;
  }
}

// A runtime that hands on a 1920x1080 UYVY picture with 16 bytes of data
// (it did not check its sender): the receiver refuses it itself, for
// every layout, and takes a picture whose buffer ends just where its
// header says.
TEST(NdiFrameMap, RefusesAPictureShorterThanItsHeader) {
  for (const std::uint32_t cc : {kUyvy, kUyva, kBgra, kNv12, kI420, kBgrx}) {
    SCOPED_TRACE(cc);
    test::ShortBuffer sixteen(16);
    ASSERT_TRUE(sixteen.data());
    video_frame_v2_t in;
    in.FourCC = cc;
    in.xres = 1920;
    in.yres = 1080;
    in.line_stride_in_bytes = cc == kUyvy || cc == kUyva   ? 3840
                              : cc == kBgra || cc == kBgrx ? 7680
                                                           : 1920;
    in.p_data = sixteen.data();
    const MappedFrame m = mapVideo(in, nullptr);
    EXPECT_FALSE(m.frame);
    EXPECT_EQ(m.refusal, "the picture's data is shorter than its header says (1920x1080)");
  }
  test::ShortBuffer whole(1920 * 2 * 1080);
  ASSERT_TRUE(whole.data());
  video_frame_v2_t in;
  in.FourCC = kUyvy;
  in.xres = 1920;
  in.yres = 1080;
  in.line_stride_in_bytes = 3840;
  in.p_data = whole.data();
  EXPECT_TRUE(mapVideo(in, nullptr).frame);
}

TEST(NdiFrameMap, RatesAndTimes) {
  video_frame_v2_t f;
  f.frame_rate_N = 30000;
  f.frame_rate_D = 1001;
  f.frame_format_type = frame_format_type_progressive;
  EXPECT_NEAR(frameRate(f), 29.97, 0.001);
  f.frame_rate_N = 25;
  f.frame_rate_D = 1;
  f.frame_format_type = frame_format_type_interleaved;
  EXPECT_DOUBLE_EQ(frameRate(f), 50);  // field rate
  f.frame_rate_N = 50;
  EXPECT_DOUBLE_EQ(frameRate(f), 50);  // already a field rate
  f.frame_rate_D = 0;
  EXPECT_DOUBLE_EQ(frameRate(f), 0);
  EXPECT_EQ(frameTimeUs(123450), 12345);
  const std::int64_t now = frameTimeUs(0);
  EXPECT_GT(now, 0);
  EXPECT_GE(frameTimeUs(INT64_MAX), now);  // "no time" gets the local clock
}

// Source names come from the network: control characters are shown
// escaped on the card, the rest as it is.
TEST(NetworkCard, EscapesControlCharactersOfNames) {
  EXPECT_EQ(escapedName("CAM\n(1)\x1b[2J"), "CAM\\x0a(1)\\x1b[2J");
  EXPECT_EQ(escapedName("Caméra 1"), QString::fromUtf8("Caméra 1"));
  const QImage card = placeholderCard("NDI", "Connecting to X\u2026", "#7B2FBE");
  EXPECT_EQ(card.size(), QSize(1280, 720));
  EXPECT_EQ(card.pixelColor(5, 5), QColor("#14181D"));
  EXPECT_EQ(card.pixelColor(640, 716), QColor("#7B2FBE"));
}
