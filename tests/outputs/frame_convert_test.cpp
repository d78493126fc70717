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

// A whole picture in the encoder's format and size reaches the encoder as
// the capture's own pixels, held until the encoder lets the frame go;
// anything else is left to the copy or the scaler.
TEST(FrameConvert, AWholePictureInTheEncodersFormatIsSharedNotCopied) {
  struct Case {
    const char* name;
    int width, height, cropX, format, want;
    size_t keep;  // bytes of pixels left, 0 for all
    bool shared;
  } cases[] = {
      {"NV12 at the encoder's size", 16, 8, 0, kFormatNv12, AV_PIX_FMT_NV12, 0, true},
      {"UYVY at the encoder's size", 16, 8, 0, kFormatUyvy, AV_PIX_FMT_UYVY422, 0, true},
      {"a crop", 16, 8, 2, kFormatNv12, AV_PIX_FMT_NV12, 0, false},
      {"another size", 18, 8, 0, kFormatNv12, AV_PIX_FMT_NV12, 0, false},
      {"another format", 16, 8, 0, kFormatNv12, AV_PIX_FMT_YUV420P, 0, false},
      {"too few pixels", 16, 8, 0, kFormatNv12, AV_PIX_FMT_NV12, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<CapturedFrame> picture = columns(c.width, c.height);
    picture->format = c.format;
    if (c.format == kFormatUyvy)
      picture->pixels.resize(static_cast<size_t>(c.width * c.height * 2));
    if (c.keep) picture->pixels.resize(c.keep);
    VideoSpec setup;
    setup.width = 16;
    setup.height = 8;
    setup.cropX = c.cropX;
    AVFrame* out = sharedFrame(picture, setup, c.want);
    if (!c.shared) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->data[0], picture->pixels.data());
    EXPECT_EQ(out->width, 16);
    EXPECT_EQ(out->height, 8);
    if (c.want == AV_PIX_FMT_NV12) {
      EXPECT_EQ(out->data[1], picture->pixels.data() + 16 * 8);
      EXPECT_EQ(out->linesize[0], 16);
      EXPECT_EQ(out->linesize[1], 16);
    } else {
      EXPECT_EQ(out->linesize[0], 32);
    }
    EXPECT_FALSE(av_frame_is_writable(out));
    // The frame and its clones hold the picture; the last one lets it go.
    EXPECT_EQ(picture.use_count(), 2);
    AVFrame* clone = av_frame_clone(out);
    av_frame_free(&out);
    EXPECT_EQ(picture.use_count(), 2);
    av_frame_free(&clone);
    EXPECT_EQ(picture.use_count(), 1);
  }
}
