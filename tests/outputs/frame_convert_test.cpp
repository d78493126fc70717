#include <gtest/gtest.h>

#include "outputs/enc/frame_convert.h"
#include "session_helpers.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using namespace brv::enc;

namespace {

// An NV12 picture whose luma bytes hold their column number.
std::shared_ptr<CapturedFrame> columns(int w, int h) {
  auto f = brv::test::nv12Frame(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->pixels[static_cast<size_t>(y * w + x)] = static_cast<std::uint8_t>(x);
  return f;
}

struct OutFrame {
  AVFrame* f = av_frame_alloc();
  OutFrame(int w, int h, AVPixelFormat fmt) {
    f->width = w;
    f->height = h;
    f->format = fmt;
    av_frame_get_buffer(f, 64);
  }
  ~OutFrame() { av_frame_free(&f); }
};

}  // namespace

TEST(FrameConvert, CropCopyAndRejects) {
  SwsContext* scaler = nullptr;
  VideoSpec setup;
  setup.width = 16;
  setup.height = 16;
  setup.cropX = 3;  // used as 2
  OutFrame out(16, 16, AV_PIX_FMT_NV12);
  ASSERT_TRUE(convertFrame(*columns(18, 16), setup, false, out.f, &scaler));
  EXPECT_EQ(out.f->data[0][0], 2);
  EXPECT_EQ(out.f->data[0][15], 17);

  setup.cropX = 40;  // outside the picture
  EXPECT_FALSE(convertFrame(*columns(18, 16), setup, false, out.f, &scaler));
  setup.cropX = 0;
  auto shortFrame = columns(18, 16);
  shortFrame->pixels.resize(100);
  EXPECT_FALSE(convertFrame(*shortFrame, setup, false, out.f, &scaler));
  auto bgra = columns(18, 16);
  bgra->format = 1;
  EXPECT_FALSE(convertFrame(*bgra, setup, false, out.f, &scaler));

  // Another format or size goes through the scaler.
  OutFrame yuv(8, 8, AV_PIX_FMT_YUV420P);
  setup.width = 8;
  setup.height = 8;
  EXPECT_TRUE(convertFrame(*columns(16, 16), setup, false, yuv.f, &scaler));
  EXPECT_NE(scaler, nullptr);
  sws_freeContext(scaler);
}
