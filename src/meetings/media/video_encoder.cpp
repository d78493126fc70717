/*
 * Opens an FFmpeg encoder tuned for live sending and leaves its context, a reusable input frame
 * and a packet in the object. Opening first closes what was open, then tries H.264 candidates
 * until one opens, or sets up libvpx; both paths share the same basic settings. The size, rate and
 * label fields describe the open encoder and are zero or empty after a failure. The flag for
 * bit-rate changes only informs the caller; nothing here re-opens by itself.
 */
#include "meetings/media/video_encoder.h"

#include <QThread>
#include <algorithm>

#include "meetings/media/encoder_options.h"
#include "outputs/enc/encoder_choice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace brv::media {

const std::vector<H264Candidate>& h264Candidates() {
  // For libx264, repeat-headers sends the parameter sets with each key frame, so a viewer can join
  // at a later one; sliced-threads=0 undoes the slicing that the zerolatency tune turns on.
  static const std::vector<H264Candidate> list = {
      {"libx264",
       false,
       {{"preset", "veryfast"},
        {"tune", "zerolatency"},
        {"profile", "baseline"},
        {"x264-params", "repeat-headers=1:sliced-threads=0:nal-hrd=none"}}},
      {"h264_videotoolbox",
       true,
       {{"realtime", "1"}, {"profile", "constrained_baseline"}, {"allow_sw", "1"}, {"prio_speed", "1"}}},
      {"h264_nvenc",
       true,
       {{"preset", "p3"},
        {"tune", "ull"},
        {"profile", "baseline"},
        {"rc", "cbr"},
        {"zerolatency", "1"},
        {"forced-idr", "1"}}},
      {"h264_qsv", true, {{"profile", "baseline"}}},
      {"h264_amf", true, {{"profile", "baseline"}}},
      {"h264_mf", true, {{"profile", "baseline"}}},
      {"libopenh264", false, {{"profile", "constrained_baseline"}}},
  };
  return list;
}

// A higher cpu-used trades quality for speed. The bound equals 960x540: that size still gets 6,
// while 1280x720 (921600 pixels) gets 8.
std::map<std::string, std::string> vp8Options(int width, int height) {
  return {{"deadline", "realtime"},
          {"cpu-used", width * height > 518400 ? "8" : "6"},
          {"lag-in-frames", "0"},
          {"error-resilient", "1"},
          {"static-thresh", "0"},
          {"max-intra-rate", "300"},
          {"undershoot-pct", "100"},
          {"overshoot-pct", "15"},
          {"noise-sensitivity", "0"}};
}

// Half a second of the stream: 1000 kbps gives 500000 bits. Below 128 kbps the floor holds, so 100
// kbps gets 64000.
int rateBufferBits(int kbps) { return std::max(kbps * 500, 64000); }

// Half the threads, kept between 2 and 6: 3 gives 2, 8 gives 4, 16 gives 6.
int encoderThreads(unsigned hw) { return hw < 4 ? 2 : std::min<int>(static_cast<int>(hw / 2), 6); }

namespace {

std::string errorText(int code) {
  char text[256] = {0};
  av_strerror(code, text, sizeof text - 1);
  return text;
}

void common(AVCodecContext* c, int width, int height, int fps, int kbps, const EncoderPlan& plan) {
  c->width = width;
  c->height = height;
  c->time_base = AVRational{1, 90000};
  c->framerate = AVRational{fps, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->gop_size = fps * plan.gopSeconds;
  if (plan.minKeySeconds > 0) c->keyint_min = fps * plan.minKeySeconds;
  // B-frames would make the encoder hold pictures back and send them out of display order.
  c->max_b_frames = 0;
  c->bit_rate = static_cast<int64_t>(kbps) * 1000;
  c->rc_max_rate = c->bit_rate;
  c->rc_buffer_size = rateBufferBits(kbps);
  // The processors this process may run on, not the machine's.
  c->thread_count = encoderThreads(static_cast<unsigned>(QThread::idealThreadCount()));
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
}

const AVCodec* findEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()); }

// A hardware encoder that the outputs' probe opened and found not working
// on this machine is not tried again (each failed open of a missing device
// costs time, and H.264 re-opens on bit-rate changes).
bool probedBroken(const std::string& name) {
  enc::HwEncoders hw;
  // Before the probe has a result no encoder is skipped; afterwards the only hardware encoder let
  // through is the one it names for H.264.
  return enc::isHardwareEncoder(name) && enc::hardwareProbed(&hw) && hw.h264 != name;
}

}  // namespace

VideoEncoder::~VideoEncoder() { close(); }

void VideoEncoder::close() {
  // The FFmpeg free functions accept null and reset the pointer, so closing twice or before an
  // open is allowed.
  avcodec_free_context(&ctx);
  av_frame_free(&frame);
  av_packet_free(&packet);
  label.clear();
  width = height = fps = kbps = 0;
  nv12 = reopenForBitrate = false;
}

namespace {

bool listsNv12OrNothing(const AVCodec* codec) {
  // Without a format list NV12 is taken as accepted; if the encoder refuses it, opening fails and
  // the next candidate is tried.
  if (!codec->pix_fmts) return true;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_NV12) return true;
  return false;
}

}  // namespace

bool VideoEncoder::open(bool h264, int w, int h, int rate, int bitrate, std::string* error, const EncoderPlan& plan) {
  close();
  std::string failure;
  if (h264) {
    bool any = false;
    // The plan's list is held here because the loop refers to it. An empty list from the plan is
    // not replaced by the default one and ends in the noH264 text.
    const std::vector<H264Candidate> planned = plan.h264 ? plan.h264(w, h) : std::vector<H264Candidate>{};
    for (const H264Candidate& cand : plan.h264 ? planned : h264Candidates()) {
      const AVCodec* codec = findEncoder(cand.name);
      if (!codec) continue;
      // Separates an FFmpeg without these encoders from one whose encoders failed; the latter
      // reports the last failure.
      any = true;
      if (probedBroken(cand.name)) {
        failure = cand.name + ": does not open on this machine";
        continue;
      }
      AVCodecContext* c = avcodec_alloc_context3(codec);
      if (!c) continue;
      common(c, w, h, rate, bitrate, plan);
      const bool nv12In = cand.nv12 || (plan.nv12WhenListed && listsNv12OrNothing(codec));
      c->pix_fmt = nv12In ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
      AVDictionary* dict = nullptr;
      applyEncoderOptions(c, &dict, cand.options);
      const int rc = avcodec_open2(c, codec, &dict);
      // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on
      // success and failure alike.
      av_dict_free(&dict);
      if (rc < 0) {
        failure = cand.name + ": " + errorText(rc);
        avcodec_free_context(&c);
        continue;
      }
      ctx = c;
      label = cand.name + " H.264";
      nv12 = nv12In;
      reopenForBitrate = !(plan.x264RateInPlace && cand.name == "libx264");
      break;
    }
    if (!ctx) {
      if (error) *error = any ? failure : plan.noH264;
      return false;
    }
  } else {
    const AVCodec* codec = findEncoder("libvpx");
    if (!codec) {
      if (error) *error = "this FFmpeg build has no VP8 encoder (libvpx)";
      return false;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
      if (error) *error = "libvpx: " + errorText(AVERROR(ENOMEM));
      return false;
    }
    common(c, w, h, rate, bitrate, plan);
    // Equal minimum, target and maximum rates make libvpx run at a constant bit rate.
    c->rc_min_rate = static_cast<int64_t>(bitrate) * 1000;
    c->qmin = 2;
    c->qmax = 52;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    AVDictionary* dict = nullptr;
    applyEncoderOptions(c, &dict, vp8Options(w, h));
    const int rc = avcodec_open2(c, codec, &dict);
    av_dict_free(&dict);
    if (rc < 0) {
      avcodec_free_context(&c);
      if (error) *error = "libvpx: " + errorText(rc);
      return false;
    }
    ctx = c;
    label = "libvpx VP8";
  }
  frame = av_frame_alloc();
  if (frame) {
    frame->format = ctx->pix_fmt;
    frame->width = w;
    frame->height = h;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
  }
  if (!frame || av_frame_get_buffer(frame, 0) < 0) {
    close();
    if (error) *error = "frame allocation";
    return false;
  }
  packet = av_packet_alloc();
  width = w;
  height = h;
  fps = rate;
  kbps = bitrate;
  return true;
}

}  // namespace brv::media
