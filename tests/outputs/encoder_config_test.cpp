/*
 * Checks how a VideoSpec becomes FFmpeg context fields and encoder options, and how encoders are
 * listed, chosen and probed. Most EncoderConfig tests fill a spec, run it through configure() and
 * read back the context and the option dictionary; the delay test goes on to open the encoder and
 * feed it pictures. The EncoderChoice tests touch state that lives for the whole process, the
 * hardware lookup function and the probe cache, so they must restore it or allow for what ran
 * before.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "ffmpeg_helpers.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/types.h"
#include "outputs/enc/video_config.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace brv::enc;
using brv::test::Options;

namespace {

// Keeps the context, the options and the result of configureVideo together, so that a test can
// still read the options after a failed call.
struct Configured {
  brv::test::CodecCtx ctx;
  Options options;
  bool ok = false;
};

// The context is made for `encoder`, while `name` is what configureVideo is told. Giving both lets
// a test check the options of h264_nvenc on a libx264 context, with no need for that encoder or
// its hardware.
std::unique_ptr<Configured> configure(const char* encoder, const VideoSpec& setup, const std::string& name = "") {
  auto c = std::make_unique<Configured>();
  c->ctx = brv::test::encoderContext(encoder);
  HwContexts hw;
  c->ok = configureVideo(c->ctx.get(), name.empty() ? encoder : name, &c->options.d, setup, false, hw);
  // Runs on success and failure alike: hw ends with this function and the caller never sees it.
  hw.release();
  return c;
}

}  // namespace

TEST(EncoderConfig, GopFollowsRateAndKeyframeInterval) {
  // The GOP is the frame rate times the seconds, rounded: 30000/1001 × 2 = 59.94 gives 60. Zero
  // seconds gives the same 60 as two seconds, and 1 × 0.4 is raised to 1, so the interval does not
  // drop to 0.
  struct Case {
    int num, den;
    double seconds;
    int gop;
  } cases[] = {{30000, 1001, 2, 60}, {30000, 1001, 0, 60}, {1, 1, 0.4, 1}, {60, 1, 2, 120}};
  for (auto c : cases) {
    VideoSpec setup;
    setup.fpsNum = c.num;
    setup.fpsDen = c.den;
    setup.keyframeSeconds = c.seconds;
    auto r = configure("libx264", setup);
    EXPECT_EQ(r->ctx->gop_size, c.gop) << c.num << "/" << c.den << " " << c.seconds;
    EXPECT_EQ(r->ctx->keyint_min, c.gop);
    // Without B-frames, packets leave in the order the pictures are shown.
    EXPECT_EQ(r->ctx->max_b_frames, 0);
  }
}

TEST(EncoderConfig, RateControlAt6000Kbps) {
  // From 6,000,000 bit/s, the plain case allows peaks of 1.5 times the rate and a buffer of two
  // seconds. CBR holds both to 1 times the rate; low latency caps the peak but keeps the
  // two-second buffer.
  struct Case {
    bool cbr, lowLatency;
    int64_t maxRate, buffer;
  } cases[] = {{false, false, 9000000, 12000000}, {true, false, 6000000, 6000000}, {false, true, 6000000, 12000000}};
  for (auto c : cases) {
    VideoSpec setup;
    setup.bitrateKbps = 6000;
    setup.cbr = c.cbr;
    setup.lowLatency = c.lowLatency;
    auto r = configure("libx264", setup);
    EXPECT_EQ(r->ctx->bit_rate, 6000000);
    EXPECT_EQ(r->ctx->rc_max_rate, c.maxRate) << c.cbr << c.lowLatency;
    EXPECT_EQ(r->ctx->rc_buffer_size, c.buffer) << c.cbr << c.lowLatency;
  }
  VideoSpec mjpeg;
  mjpeg.codec = "mjpeg";
  // Intra codecs keep the context's own default rate.
  EXPECT_EQ(configure("mjpeg", mjpeg)->ctx->bit_rate, brv::test::encoderContext("mjpeg")->bit_rate);
}

TEST(EncoderConfig, X264Params) {
  struct Case {
    bool cbr, aligned;
    const char* params;
  } cases[] = {{true, true, "nal-hrd=cbr:force-cfr=1:scenecut=0"},
               {true, false, "nal-hrd=cbr:force-cfr=1"},
               {false, true, "scenecut=0"},
               {false, false, "<none>"}};
  for (auto c : cases) {
    VideoSpec setup;
    setup.cbr = c.cbr;
    setup.keyframeAligned = c.aligned;
    setup.profile = "Main";
    // An empty preset falls back to veryfast, and the capital in "Main" checks that the profile is
    // lowercased.
    setup.preset = "";
    auto r = configure("libx264", setup);
    EXPECT_EQ(r->options.get("x264-params"), c.params);
    EXPECT_EQ(r->options.get("preset"), "veryfast");
    EXPECT_EQ(r->options.get("profile"), "main");
    // The ultrafast preset of x264 turns CABAC off, so the coder has to be set on its own to keep
    // it.
    EXPECT_EQ(r->options.get("coder"), "cabac") << "a Main stream whatever the preset";
  }
}

TEST(EncoderConfig, FamilyOptions) {
  VideoSpec setup;
  setup.cbr = true;
  setup.lowLatency = true;
  setup.profile = "Baseline";
  auto nvenc = configure("libx264", setup, "h264_nvenc");
  EXPECT_EQ(nvenc->options.get("rc"), "cbr");
  EXPECT_EQ(nvenc->options.get("tune"), "ll");
  EXPECT_EQ(nvenc->options.get("multipass"), "qres");
  EXPECT_EQ(nvenc->options.get("profile"), "baseline");
  // AMF gets another word for the same "Baseline" setting, so the profile is mapped by encoder
  // family and not just lowercased.
  auto amf = configure("libx264", setup, "h264_amf");
  EXPECT_EQ(amf->options.get("profile"), "constrained_baseline");
  EXPECT_EQ(amf->options.get("usage"), "lowlatency");

  VideoSpec hevc;
  hevc.codec = "hevc";
  hevc.keyframeAligned = true;
  EXPECT_EQ(configure("libx265", hevc)->options.get("x265-params"), "log-level=error:scenecut=0");

  VideoSpec mjpeg;
  mjpeg.codec = "mjpeg";
  // global_quality counts in FFmpeg's lambda units, 118 to one quantiser step: 118 = 1 × 118 and
  // 3658 = 31 × 118. A higher quality number here therefore means a coarser picture.
  for (auto [q, gq] : {std::pair{0, 118}, {50, 3658}}) {
    mjpeg.quality = q;
    auto r = configure("mjpeg", mjpeg);
    EXPECT_EQ(r->ctx->global_quality, gq);
    EXPECT_EQ(r->ctx->color_range, AVCOL_RANGE_JPEG);
  }
}

TEST(EncoderConfig, PixelFormatByCodecWord) {
  // An untouched spec serves as the H.264 case. NV12 and YUV420P are both 4:2:0 and differ in how
  // chroma is stored, while the MJPEG and raw formats are 4:2:2.
  VideoSpec h264;
  EXPECT_EQ(configure("libx264", h264)->ctx->pix_fmt, AV_PIX_FMT_NV12);
  VideoSpec mjpeg;
  mjpeg.codec = "mjpeg";
  EXPECT_EQ(configure("mjpeg", mjpeg)->ctx->pix_fmt, AV_PIX_FMT_YUVJ422P);
  VideoSpec raw;
  raw.codec = "rawvideo";
  EXPECT_EQ(configure("rawvideo", raw)->ctx->pix_fmt, AV_PIX_FMT_UYVY422);
  VideoSpec mpeg2;
  mpeg2.codec = "mpeg2";
  auto m = configure("mpeg2video", mpeg2);
  EXPECT_EQ(m->ctx->pix_fmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(m->ctx->gop_size, 15);  // half a second at 29.97
}

TEST(EncoderConfig, VaapiWithoutDeviceFails) {
  if (!avcodec_find_encoder_by_name("h264_vaapi")) GTEST_SKIP() << "no h264_vaapi in this FFmpeg";
  if (QFile::exists(kVaapiDevice)) GTEST_SKIP() << "a render node exists here";
  VideoSpec setup;
  auto r = configure("h264_vaapi", setup);
  EXPECT_FALSE(r->ok);
  // The rate control mode is already in the dictionary although the call failed, so a false result
  // does not mean that the options are empty.
  EXPECT_EQ(r->options.get("rc_mode"), "VBR");
}

TEST(EncoderChoice, CandidateOrder) {
  // The flag moves only the software encoder: last, as the fallback, when true, and first when
  // false. The hardware encoders keep their order among themselves.
  EXPECT_EQ(encoderTable("h264", true),
            (std::vector<std::string>{"h264_vaapi", "h264_nvenc", "h264_qsv", "libx264"}));
  EXPECT_EQ(encoderTable("h264", false),
            (std::vector<std::string>{"libx264", "h264_vaapi", "h264_nvenc", "h264_qsv"}));
  EXPECT_EQ(encoderTable("hevc", true).back(), "libx265");
  EXPECT_TRUE(encoderTable("vp9", true).empty());
  EXPECT_TRUE(encoderCandidates("vp9", true).empty());
  auto sw = encoderCandidates("h264", false);
  ASSERT_FALSE(sw.empty());
  EXPECT_EQ(sw.front(), "libx264");
  // encoderTable lists names whatever the build has; the candidates must all exist in the linked
  // FFmpeg.
  for (const auto& n : encoderCandidates("h264", true)) EXPECT_NE(avcodec_find_encoder_by_name(n.c_str()), nullptr);
  EXPECT_TRUE(isHardwareEncoder("h264_vaapi"));
  EXPECT_TRUE(isHardwareEncoder("hevc_v4l2m2m"));
  EXPECT_FALSE(isHardwareEncoder("libx264"));
}

// What the windows list as usable: every software encoder of the build, and
// of its hardware encoders only those that opened here.
TEST(EncoderChoice, UsableEncodersLeaveOutHardwareThatDidNotOpen) {
  const auto kept = hardwareEncoderFor();
  const std::vector<std::string> built = {"h264_nvenc", "hevc_qsv", "h264_vaapi", "libx264",
                                          "libx265"};
  // In the first round nothing opened. In the second only h264_vaapi did, so h264_nvenc is dropped
  // although its codec has a working encoder, and hevc_qsv because the lookup returns nothing for
  // hevc.
  for (const char* opened : {"", "h264_vaapi"}) {
    hardwareEncoderFor() = [opened](const std::string& codec) {
      return std::string(codec == "h264" ? opened : "");
    };
    const UsableEncoders usable = usableEncoders(built);
    EXPECT_EQ(usable.software, (std::vector<std::string>{"libx264", "libx265"}));
    EXPECT_EQ(usable.hardware,
              *opened ? std::vector<std::string>{opened} : std::vector<std::string>{});
  }
  // EXPECT does not leave the test early, so the lookup is put back for later tests even after a
  // failed check.
  hardwareEncoderFor() = kept;
}

TEST(EncoderChoice, ProbeCachesItsResult) {
  // The cache lives for the process: nothing is there before this test's
  // first probe (a run again in the same process finds its own) when it is
  // the process's only test, as ctest runs it; after other tests, in a
  // whole or shuffled run, one of them may have probed first.
  static bool probedHere = false;
  HwEncoders before;
  if (!probedHere && ::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_FALSE(hardwareProbed(&before));
  }
  probedHere = true;
  HwEncoders hw = probeHardware();
  if (!QFile::exists(kVaapiDevice)) {
    // Without a render node no VAAPI encoder opens.
    EXPECT_EQ(hw.h264.find("_vaapi"), std::string::npos);
    EXPECT_EQ(hw.hevc.find("_vaapi"), std::string::npos);
  }
  // hardwareProbed hands out the stored result through its argument, and it must match what the
  // probe returned.
  HwEncoders after;
  EXPECT_TRUE(hardwareProbed(&after));
  EXPECT_EQ(after.h264, hw.h264);
}

TEST(EncoderChoice, Protocols) {
  EXPECT_TRUE(hasProtocol("file", true));
  EXPECT_TRUE(hasProtocol("udp", true));
  EXPECT_FALSE(hasProtocol("nosuchproto", true));
  VideoSpec setup;
  EXPECT_FALSE(cudaSurfaceInput(setup));
  EXPECT_EQ(setup.captureFormat(), kFormatNv12);
  // The capture format follows the codec at the time of the call, so changing the codec of the
  // same spec changes the answer.
  setup.codec = "prores";
  EXPECT_EQ(setup.captureFormat(), kFormatUyvy);
}

namespace {

// Pictures handed to the opened encoder before its first packet comes out.
int picturesBeforeFirstPacket(Configured& c) {
  // Returns how many pictures were sent when the first packet came, that one included, or -1 if a
  // step fails or 100 pictures bring no packet.
  AVCodecContext* ctx = c.ctx.get();
  // avcodec_open2 takes the options it recognises out of the dictionary, so they must be read
  // before this.
  if (avcodec_open2(ctx, ctx->codec, &c.options.d) < 0) return -1;
  AVFrame* frame = av_frame_alloc();
  frame->format = ctx->pix_fmt;
  frame->width = ctx->width;
  frame->height = ctx->height;
  AVPacket* packet = av_packet_alloc();
  int handed = -1;
  if (av_frame_get_buffer(frame, 0) >= 0)
    for (int i = 0; i < 100 && handed < 0; ++i) {
      // The encoder may still hold a reference to the last picture's buffer; writing into it would
      // change a picture that is waiting.
      if (av_frame_make_writable(frame) < 0) break;
      // Fills two planes, luma and a chroma plane of half the height, as NV12 has them. The values
      // change with each picture: at i = 2 luma is 14 and chroma 64.
      for (int plane = 0; plane < 2; ++plane)
        std::memset(frame->data[plane], (i * 7 + plane * 50) & 0xff,
                    static_cast<size_t>(frame->linesize[plane]) * (plane ? ctx->height / 2 : ctx->height));
      frame->pts = i;
      if (avcodec_send_frame(ctx, frame) < 0) break;
      // A receive that fails just means no packet yet, so the loop sends another picture. A packet
      // at i = 10 gives 11.
      if (avcodec_receive_packet(ctx, packet) >= 0) handed = i + 1;
    }
  av_packet_free(&packet);
  av_frame_free(&frame);
  return handed;
}

}  // namespace

TEST(EncoderConfig, HoldingFewFramesBoundsTheSoftwareEncodersDelay) {
  // Told to hold few frames, x264 keeps at most four frame threads and a
  // five-picture lookahead; an encoder told nothing keeps its own choice.
  struct Case {
    const char* name;
    bool few;
    int threads;
    int wantThreads;  // -1: as the encoder chooses (0)
    const char* lookahead;
  } cases[] = {{"default", false, 0, 0, "<none>"},
               {"few", true, 0, -1, "3"},
               {"few with two threads", true, 2, 2, "3"},
               {"few with eight threads", true, 8, 4, "3"}};
  for (const Case& c : cases) {
    VideoSpec setup;
    setup.holdFewFrames = c.few;
    setup.threads = c.threads;
    auto r = configure("libx264", setup);
    EXPECT_EQ(r->options.get("rc-lookahead"), c.lookahead) << c.name;
    // With no thread count asked for, the number may vary, so only the range is checked. Zero
    // would not pass, as it leaves the choice to the encoder.
    if (c.wantThreads >= 0)
      EXPECT_EQ(r->ctx->thread_count, c.wantThreads) << c.name;
    else
      EXPECT_TRUE(r->ctx->thread_count >= 1 && r->ctx->thread_count <= 4) << c.name;
  }
  VideoSpec hevc;
  hevc.codec = "hevc";
  hevc.holdFewFrames = true;
  // For x265 the lookahead travels inside x265-params, after the log level, and not as an option
  // of its own.
  EXPECT_EQ(configure("libx265", hevc)->options.get("x265-params"),
            "log-level=error:rc-lookahead=3");

  // The real encoder at 640x360: with the bound it holds at most ten
  // pictures (a third of a second at 30 frames a second), so the first
  // packet comes at the latest with the eleventh.
  VideoSpec small;
  small.width = 640;
  small.height = 360;
  small.holdFewFrames = true;
  auto bounded = configure("libx264", small);
  ASSERT_TRUE(bounded->ok);
  const int pictures = picturesBeforeFirstPacket(*bounded);
  // Catches the -1 of a failed run, which the upper bound alone would let through.
  EXPECT_GE(pictures, 1);
  EXPECT_LE(pictures, 11);
}
