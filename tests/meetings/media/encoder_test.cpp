/*
 * Checks the encoder setup in three layers: the tables that turn size, rate and thread count into
 * settings, the codec context that VideoEncoder::open builds from them, and the way single options
 * reach FFmpeg. The contexts are real, so libx264 and libvpx must be present in the linked FFmpeg.
 */
#include <gtest/gtest.h>

#include "meetings/media/encoder_options.h"
#include "meetings/media/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace brv::media {
namespace {

TEST(MediaEncoder, SettingsTables) {
  EXPECT_EQ(vp8Options(960, 540).at("cpu-used"), "6");
  // 960x540 is the last size on the slower setting; two more columns already move to the faster
  // one.
  EXPECT_EQ(vp8Options(962, 540).at("cpu-used"), "8");
  // The buffer holds half a second of the rate but not under 64000 bits: 100 kbps would give
  // 50000, 2000 kbps gives 1000000.
  EXPECT_EQ(rateBufferBits(100), 64000);
  EXPECT_EQ(rateBufferBits(2000), 1000000);
  // 2 is taken whole, 8 is halved, and 32 is held at 6 where half would be 16.
  EXPECT_EQ(encoderThreads(2), 2);
  EXPECT_EQ(encoderThreads(8), 4);
  EXPECT_EQ(encoderThreads(32), 6);
  EXPECT_EQ(h264Candidates().front().name, "libx264");
  EXPECT_EQ(h264Candidates().back().name, "libopenh264");
}

TEST(MediaEncoder, OpensLibx264AndLibvpxForRealTime) {
  VideoEncoder enc;
  std::string error;
  ASSERT_TRUE(enc.open(true, 640, 360, 30, 1500, &error)) << error;
  EXPECT_EQ(enc.label, "libx264 H.264");
  EXPECT_TRUE(enc.reopenForBitrate);
  EXPECT_FALSE(enc.nv12);
  // 3000 frames are 100 seconds at 30 a second, so periodic key frames are rare.
  EXPECT_EQ(enc.ctx->gop_size, 3000);
  EXPECT_EQ(enc.ctx->max_b_frames, 0);
  EXPECT_EQ(enc.ctx->rc_buffer_size, 750000);
  // Time stamps count in the 90 kHz clock that RTP uses for video.
  EXPECT_EQ(enc.ctx->time_base.den, 90000);
  ASSERT_TRUE(enc.frame);
  EXPECT_EQ(enc.frame->format, AV_PIX_FMT_YUV420P);

  // Opened again on the same object with no close between, so open() must replace the H.264
  // context.
  ASSERT_TRUE(enc.open(false, 640, 360, 25, 800, &error)) << error;
  EXPECT_EQ(enc.label, "libvpx VP8");
  EXPECT_FALSE(enc.reopenForBitrate);
  EXPECT_EQ(enc.ctx->rc_min_rate, 800000);
  EXPECT_EQ(enc.ctx->qmax, 52);
  EXPECT_EQ(enc.width, 640);
  EXPECT_EQ(enc.fps, 25);

  // Too small for libvpx's limits? A zero size fails with the encoder's text.
  EXPECT_FALSE(enc.open(false, 0, 0, 25, 800, &error));
  // rfind from position 0 matches only a prefix.
  EXPECT_EQ(error.rfind("libvpx: ", 0), 0u) << error;
  // A failed open leaves no context behind, not even the working one from before.
  EXPECT_EQ(enc.ctx, nullptr);
}

TEST(MediaEncoder, OptionsGoToThePrivateOptionsOrTheDictionary) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  ASSERT_TRUE(codec);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVDictionary* dict = nullptr;
  applyEncoderOptions(ctx, &dict, {});
  EXPECT_EQ(av_dict_count(dict), 0);
  applyEncoderOptions(ctx, &dict, {{"preset", "veryfast"}, {"no-such-option", "1"}});
  // An option the encoder knows is set on its private data and stays out of the dictionary; only
  // the unknown one lands there.
  EXPECT_EQ(av_dict_get(dict, "preset", nullptr, 0), nullptr);
  EXPECT_NE(av_dict_get(dict, "no-such-option", nullptr, 0), nullptr);
  std::uint8_t* value = nullptr;
  ASSERT_GE(av_opt_get(ctx->priv_data, "preset", 0, &value), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(value), "veryfast");
  // av_opt_get allocates the string it returns, and the caller frees it.
  av_free(value);
  av_dict_free(&dict);
  avcodec_free_context(&ctx);
}

}  // namespace
}  // namespace brv::media
