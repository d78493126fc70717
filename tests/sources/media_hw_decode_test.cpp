// The rules for hardware decoding and the fall-back to software, driven by a
// decoder that fails as a broken hardware decoder would.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media_test_support.h"
#include "sources/media/video_decoder.h"

namespace brv {
namespace {

TEST(MediaHardwareRules, H264ProfilesAndFormats) {
  struct Case {
    int profile;
    AVPixelFormat fmt;
    bool unsuitable;
  } cases[] = {
      {FF_PROFILE_H264_MAIN, AV_PIX_FMT_YUV420P, false},
      {FF_PROFILE_H264_HIGH, AV_PIX_FMT_YUV420P, false},
      {FF_PROFILE_H264_HIGH_10, AV_PIX_FMT_YUV420P10LE, true},
      {FF_PROFILE_H264_HIGH_10_INTRA, AV_PIX_FMT_YUV420P, true},
      {FF_PROFILE_H264_HIGH_422, AV_PIX_FMT_YUV422P, true},
      {FF_PROFILE_H264_HIGH_444_PREDICTIVE, AV_PIX_FMT_YUV444P, true},
      {FF_PROFILE_H264_CAVLC_444, AV_PIX_FMT_YUV444P, true},
      {FF_PROFILE_H264_HIGH, AV_PIX_FMT_YUV422P, true},     // no vertical subsampling
      {FF_PROFILE_H264_HIGH, AV_PIX_FMT_YUV420P10LE, true}, // more than 8 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h264Unsuitable(c.profile, c.fmt), c.unsuitable) << c.profile << " " << c.fmt;
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_id = AV_CODEC_ID_H264;
    par->profile = c.profile;
    par->format = c.fmt;
    EXPECT_EQ(hardwareWanted(par, true, false), !c.unsuitable);
    EXPECT_FALSE(hardwareWanted(par, false, false));
    EXPECT_FALSE(hardwareWanted(par, true, true));
    avcodec_parameters_free(&par);
  }
}

int failingSend(AVCodecContext*, const AVPacket*) { return AVERROR(EIO); }
int nothingReady(AVCodecContext*, AVFrame*) { return AVERROR(EAGAIN); }
AVBufferRef* standInDevice() { return av_buffer_alloc(1); }

// Opens the file's video decoder with the failing operations.
struct FailingDecoder {
  AVFormatContext* fmt = nullptr;
  std::unique_ptr<VideoDecoder> decoder;
  AVPacket* packet = av_packet_alloc();

  explicit FailingDecoder(const std::string& path) {
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(fmt, nullptr);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    decoder = std::make_unique<VideoDecoder>(path);
    decoder->ops = {&failingSend, &nothingReady, &standInDevice, false};
    decoder->open(fmt, fmt->streams[index], true, false);
    while (av_read_frame(fmt, packet) >= 0 && packet->stream_index != index) av_packet_unref(packet);
  }
  ~FailingDecoder() {
    decoder.reset();
    av_packet_free(&packet);
    avformat_close_input(&fmt);
  }
};

TEST(MediaHardwareFallback, ThreeErrorsSwitchToSoftwareAndProResStaysThere) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string prores = test::mediaFixture(
      "prores.mov", {"-f", "lavfi", "-i", "testsrc2=s=320x180:d=0.2", "-c:v", "prores_ks"});
  ASSERT_FALSE(prores.empty());
  // Once failed, ProRes stays on software for the life of the process: a run
  // again in the same process starts from hardware as a new process does.
  proresHardwareFailed() = false;
  FailingDecoder f(prores);
  ASSERT_TRUE(f.decoder && f.decoder->isOpen());
  ASSERT_TRUE(f.decoder->hardware());
  int pictures = 0;
  auto count = [&](AVFrame*) { ++pictures; };
  f.decoder->decodePacket(f.packet, count);
  f.decoder->decodePacket(f.packet, count);
  EXPECT_EQ(f.decoder->hardwareErrors(), 2);
  EXPECT_FALSE(f.decoder->forcedSoftware());
  // The third error reopens in software and sends the same packet again.
  f.decoder->decodePacket(f.packet, count);
  EXPECT_TRUE(f.decoder->forcedSoftware());
  EXPECT_FALSE(f.decoder->hardware());
  EXPECT_EQ(f.decoder->hardwareErrors(), 0);
  EXPECT_TRUE(proresHardwareFailed().load());

  // Every later ProRes file decodes in software; H.264 Main may still try.
  AVCodecParameters* par = avcodec_parameters_alloc();
  par->codec_id = AV_CODEC_ID_PRORES;
  EXPECT_FALSE(hardwareWanted(par, true, false));
  FailingDecoder later(prores);
  EXPECT_FALSE(later.decoder->hardware());
  par->codec_id = AV_CODEC_ID_H264;
  par->profile = FF_PROFILE_H264_MAIN;
  par->format = AV_PIX_FMT_YUV420P;
  EXPECT_TRUE(hardwareWanted(par, true, false));
  avcodec_parameters_free(&par);
}

TEST(MediaHardwareFallback, ErrorsWithoutADeviceAreNotCounted) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string h264 = test::mediaFixture(
      "h264_main.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x180:d=0.2", "-c:v", "libx264", "-profile:v",
                        "main", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(h264.empty());
  FailingDecoder f(h264);
  ASSERT_TRUE(f.decoder && f.decoder->isOpen());
  f.decoder->close();
  f.decoder->ops.device = [] { return static_cast<AVBufferRef*>(nullptr); };
  AVFormatContext* fmt = f.fmt;
  ASSERT_TRUE(f.decoder->open(fmt, fmt->streams[0], true, false));
  for (int i = 0; i < 4; ++i) f.decoder->decodePacket(f.packet, [](AVFrame*) {});
  EXPECT_EQ(f.decoder->hardwareErrors(), 0);
  EXPECT_FALSE(f.decoder->forcedSoftware());
}

}  // namespace
}  // namespace brv
