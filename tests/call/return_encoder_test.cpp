#include <gtest/gtest.h>

#include "call/return_encoder.h"
#include "meetings/media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace brv::call {
namespace {

constexpr std::int64_t kS = 1'000'000;

TEST(ReturnEncoder, LossStepsOfTheReturnRate) {
  media::RateControl r(returnSenderPlan().loss);
  int loss = -1;
  EXPECT_EQ(r.step(1200, true, 0, 0, 10 * kS, &loss), 1200);
  // 15 % lost every 500 ms: one step a second, four fifths each time.
  std::vector<int> seen;
  for (int i = 1; i <= 40; ++i) {
    const std::int64_t t = 10 * kS + i * 500'000;
    seen.push_back(r.step(1200, true, t, 38, t, &loss));
  }
  EXPECT_EQ(loss, 38 * 100 / 256);
  // A step needs more than a second since the last one: every third report.
  EXPECT_EQ(seen[0], 960);
  EXPECT_EQ(seen[2], 960);
  EXPECT_EQ(seen[3], 768);
  EXPECT_EQ(seen[6], 614);
  // Never below a sixth of the rate, nor 150.
  EXPECT_EQ(seen.back(), 200);
  // A low configured rate stops at 150.
  media::RateControl low(returnSenderPlan().loss);
  for (int i = 0; i < 20; ++i) low.step(300, true, (i + 1) * 2 * kS, 40, (i + 1) * 2 * kS, &loss);
  EXPECT_EQ(low.target(), 150);

  // About 3 % and more holds the rise back; less lets it rise 4 s after
  // the last change, by 10 % + 1 each time.
  const std::int64_t t0 = 40 * kS;
  EXPECT_EQ(r.step(1200, true, t0, 8, t0, &loss), 200);
  EXPECT_EQ(r.step(1200, true, t0, 8, t0 + 4 * kS, &loss), 200);
  EXPECT_EQ(r.step(1200, true, t0 + 4 * kS, 7, t0 + 4 * kS + 1, &loss), 221);
  EXPECT_EQ(r.step(1200, true, t0 + 4 * kS, 7, t0 + 8 * kS + 1, &loss), 221);
  EXPECT_EQ(r.step(1200, true, t0 + 4 * kS, 7, t0 + 8 * kS + 2, &loss), 244);
  // 28 (under 11 %) holds without lowering.
  EXPECT_EQ(r.step(1200, true, t0 + 9 * kS, 28, t0 + 9 * kS, &loss), 244);
  EXPECT_EQ(r.step(1200, true, t0 + 9 * kS, 28, t0 + 12 * kS, &loss), 244);
  // A new configured rate takes over at once.
  EXPECT_EQ(r.step(800, true, t0 + 9 * kS, 28, t0 + 12 * kS, &loss), 800);
}

TEST(ReturnEncoder, PresetBySizeAndKeyFrames) {
  struct Case {
    int w, h;
    const char* preset;
  };
  for (const Case& c : {Case{1920, 1080, "superfast"}, Case{1280, 720, "veryfast"}, Case{1282, 720, "superfast"},
                        Case{640, 360, "veryfast"}}) {
    const auto list = returnH264Candidates(c.w, c.h);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, "libx264");
    EXPECT_EQ(list.front().options.at("preset"), c.preset) << c.w << "x" << c.h;
    EXPECT_EQ(list.front().options.at("forced-idr"), "1");
    EXPECT_EQ(list.front().options.at("tune"), "zerolatency");
  }
  EXPECT_EQ(returnSenderPlan().keyGapUs, 250000);

  media::VideoEncoder enc;
  std::string error;
  const media::SenderPlan plan = returnSenderPlan();
  ASSERT_TRUE(enc.open(true, 1920, 1080, 30, 1200, &error, plan.encoder)) << error;
  EXPECT_EQ(enc.label, "libx264 H.264");
  EXPECT_EQ(enc.ctx->gop_size, 300);
  EXPECT_EQ(enc.ctx->keyint_min, 30);
  EXPECT_EQ(enc.ctx->max_b_frames, 0);
  EXPECT_EQ(enc.ctx->rc_buffer_size, 600000);
  // libx264 takes NV12 and follows a new bit rate without re-opening.
  EXPECT_TRUE(enc.nv12);
  EXPECT_EQ(enc.frame->format, AV_PIX_FMT_NV12);
  EXPECT_FALSE(enc.reopenForBitrate);
  std::uint8_t* preset = nullptr;
  ASSERT_GE(av_opt_get(enc.ctx->priv_data, "preset", 0, &preset), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(preset), "superfast");
  av_free(preset);
  std::uint8_t* idr = nullptr;
  ASSERT_GE(av_opt_get(enc.ctx->priv_data, "forced-idr", 0, &idr), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(idr), "true");
  av_free(idr);

  // The meeting sender's defaults stay as they were.
  ASSERT_TRUE(enc.open(true, 640, 360, 30, 1200, &error)) << error;
  EXPECT_EQ(enc.ctx->gop_size, 3000);
  EXPECT_FALSE(enc.nv12);
  EXPECT_TRUE(enc.reopenForBitrate);
}

}  // namespace
}  // namespace brv::call
