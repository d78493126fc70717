/*
 * Turns a session's video settings into an encoder context and a dictionary of private options, to
 * be used when the encoder is opened. configureVideo first writes the fields common to the
 * encoders, then the rate control by codec word, then the pixel format, and last runs one branch
 * picked by the encoder's name, which may override earlier values. The VAAPI branch depends on
 * that order: attachVaapi reads the width and height already in the context and replaces its pixel
 * format. The device and frame pool made there go into the caller's HwContexts, which has no
 * destructor, so its holder must call release().
 */
#include "outputs/enc/video_config.h"

#include <QThread>
#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "outputs/enc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

namespace brv::enc {

namespace {

// The encoders' delay when they are to hold few pictures: at 25 frames a
// second about a quarter of a second, which a crash loses with the
// container's open fragment and the encoder's lag.
constexpr int kFewFrameThreads = 4;
// Pictures x264 and x265 may look ahead when few are to be held; not applied with low latency.
constexpr int kFewLookahead = 3;

// The size test comes first because the subtraction is unsigned and would wrap for a name shorter
// than the suffix.
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// With flags 0 the dictionary copies key and value and replaces an earlier entry of the same key,
// so temporaries may be passed.
void set(AVDictionary** options, const char* key, const std::string& value) {
  av_dict_set(options, key, value.c_str(), 0);
}

// The first preferred format the encoder lists, else its first one; the
// first preference when it lists none.
AVPixelFormat pickFormat(const AVCodec* codec, const std::vector<AVPixelFormat>& prefs, bool fixed) {
  if (fixed || !codec || !codec->pix_fmts) return prefs.front();
  // The preferences form the outer loop, so their order wins over the encoder's: one that lists
  // YUV420P before NV12 still gets NV12 when NV12 is preferred.
  for (AVPixelFormat want : prefs)
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == want) return want;
  return codec->pix_fmts[0] != AV_PIX_FMT_NONE ? codec->pix_fmts[0] : prefs.front();
}

// Chooses by codec word, not encoder name, so each list has to suit the software and the hardware
// encoders of that codec; pickFormat settles which entry this encoder takes.
AVPixelFormat pixelFormatFor(const AVCodec* codec, const VideoSpec& setup) {
  const std::string& c = setup.codec;
  if (c == "h264" || c == "hevc" || c == "av1") return pickFormat(codec, {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P}, false);
  if (c == "dnxhd") return pickFormat(codec, {AV_PIX_FMT_YUV422P}, false);
  if (c == "mjpeg")
    return pickFormat(codec, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, false);
  if (c == "prores") {
    // A prefix test, so "4444" and "4444xq" both come here and prefer 4:4:4 over 4:2:2 among the
    // 10-bit formats.
    if (setup.proresProfile.rfind("4444", 0) == 0)
      return pickFormat(codec, {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV422P10LE}, false);
    return pickFormat(codec, {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P10LE}, false);
  }
  if (c == "rawvideo") return AV_PIX_FMT_UYVY422;
  if (c == "dvvideo") return pickFormat(codec, {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV411P}, false);
  return pickFormat(codec, {AV_PIX_FMT_YUV420P}, false);
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // cast to unsigned char.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

// Needs ctx->width and ctx->height set and the encoder not yet opened. On failure, whatever was
// made stays in `hw` until release() or the next call, which releases first.
bool attachVaapi(AVCodecContext* ctx, HwContexts& hw) {
  hw.release();
  if (av_hwdevice_ctx_create(&hw.vaapiDevice, AV_HWDEVICE_TYPE_VAAPI, kVaapiDevice, nullptr, 0) < 0) return false;
  hw.vaapiFrames = av_hwframe_ctx_alloc(hw.vaapiDevice);
  if (!hw.vaapiFrames) return false;
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hw.vaapiFrames->data);
  frames->format = AV_PIX_FMT_VAAPI;
  // Pictures live on the device as VAAPI surfaces; NV12 is the layout inside them, so pictures
  // uploaded to the pool have to be NV12.
  frames->sw_format = AV_PIX_FMT_NV12;
  frames->width = ctx->width;
  frames->height = ctx->height;
  frames->initial_pool_size = 16;
  if (av_hwframe_ctx_init(hw.vaapiFrames) < 0) return false;
  ctx->pix_fmt = AV_PIX_FMT_VAAPI;
  // The context gets a reference of its own, which is freed with the context; the one in `hw`
  // stays with its holder.
  ctx->hw_frames_ctx = av_buffer_ref(hw.vaapiFrames);
  return ctx->hw_frames_ctx != nullptr;
}

namespace {

// The numeric profiles of the encoders that take ctx->profile; an unknown or empty word gives 2,
// the standard profile.
int proresProfileNumber(const std::string& p) {
  if (p == "proxy") return 0;
  if (p == "lt") return 1;
  if (p == "hq") return 3;
  if (p == "4444") return 4;
  if (p == "4444xq") return 5;
  return 2;
}

}  // namespace

void HwContexts::release() {
  // av_buffer_unref accepts null and sets the pointer to null, so a second release does nothing.
  av_buffer_unref(&vaapiFrames);
  av_buffer_unref(&vaapiDevice);
}

int gopFrames(const VideoSpec& setup) {
  // Zero or a negative interval means two seconds.
  const double seconds = setup.keyframeSeconds > 0 ? setup.keyframeSeconds : 2.0;
  // The cast keeps the division out of integers: 30000/1001 over 2 seconds is 59.94, rounded to
  // 60, while 25/1 over 0.01 seconds rounds to 0 and is raised to 1 below.
  const auto g = roundHalfAway(static_cast<double>(setup.fpsNum) / setup.fpsDen * seconds);
  return static_cast<int>(std::max<std::int64_t>(1, g));
}

bool configureVideo(AVCodecContext* ctx, const std::string& name, AVDictionary** options,
                    const VideoSpec& setup, bool globalHeader, HwContexts& hw) {
  // A context allocated without a codec is looked up by name; if that finds nothing either,
  // pickFormat falls back to its first preference.
  const AVCodec* codec = ctx->codec ? ctx->codec : avcodec_find_encoder_by_name(name.c_str());
  ctx->width = setup.width;
  ctx->height = setup.height;
  // One tick is one frame, so timestamps given to the encoder count frames; 30000/1001 frames a
  // second gives a tick of 1001/30000.
  ctx->time_base = AVRational{setup.fpsDen, setup.fpsNum};
  ctx->framerate = AVRational{setup.fpsNum, setup.fpsDen};
  ctx->sample_aspect_ratio = AVRational{1, 1};
  const int g = gopFrames(setup);
  ctx->gop_size = g;
  ctx->keyint_min = g;
  // Without B-frames packets leave in display order and no picture waits for a later one.
  ctx->max_b_frames = 0;
  ctx->color_primaries = AVCOL_PRI_BT709;
  ctx->color_trc = AVCOL_TRC_BT709;
  ctx->colorspace = AVCOL_SPC_BT709;
  ctx->color_range = AVCOL_RANGE_MPEG;
  // Containers that keep the codec headers apart from the packets need them in extradata instead
  // of in front of the keyframes.
  if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (setup.interlaced) {
    ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    ctx->field_order = AV_FIELD_TT;
  }
  // 0 leaves the number of threads to the encoder; negative settings are treated the same.
  ctx->thread_count = std::max(0, setup.threads);
  if (setup.holdFewFrames && (name == "libx264" || name == "libx265")) {
    // Every frame thread holds a picture; the encoders' own choice (one and
    // a half per processor) held a second of them on a 16-processor machine.
    // Counted over the processors this process may run on (its affinity), not
    // the machine's.
    const int automatic = std::max(1, QThread::idealThreadCount() * 3 / 2);
    // The setting can lower the count but not raise it above four: 16 processors give 24, cut to
    // 4, while 2 processors give 3.
    ctx->thread_count = std::min(kFewFrameThreads, setup.threads > 0 ? setup.threads : automatic);
  }

  const std::string& word = setup.codec;
  if (word == "h264" || word == "hevc" || word == "av1" || word == "mpeg2" || word == "wmv1" || word == "wmv2") {
    const std::int64_t rate = static_cast<std::int64_t>(setup.bitrateKbps) * 1000;
    ctx->bit_rate = rate;
    if (word == "h264" || word == "hevc" || word == "av1") {
      // At 6000 kbit/s the peak is 9,000,000 bits a second, or 6,000,000 with constant bitrate or
      // low latency. Equal peak and target also lead the QSV encoders to constant bitrate, as
      // their branch sets no rate control option.
      ctx->rc_max_rate = (setup.cbr || setup.lowLatency) ? rate : static_cast<std::int64_t>(setup.bitrateKbps) * 1500;
      const std::int64_t buffer = setup.cbr ? rate : static_cast<std::int64_t>(setup.bitrateKbps) * 2000;
      // The buffer holds one second at constant bitrate, otherwise two seconds of the target rate.
      // The field is an int, so the 64-bit product is capped before the cast.
      ctx->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(buffer, INT_MAX));
    }
  }
  const std::string profile = lower(setup.profile);
  ctx->pix_fmt = pixelFormatFor(codec, setup);

  if (name == "libx264" || name == "libx265") {
    set(options, "preset", setup.preset.empty() ? "veryfast" : setup.preset);
    if (setup.lowLatency) set(options, "tune", "zerolatency");
    if (name == "libx264") {
      if (!profile.empty()) set(options, "profile", profile);
      if (!setup.level.empty()) set(options, "level", setup.level);
      // x264 writes the lowest profile the tools in use need, and a fast
      // preset turns off the ones Main and High are made of: "ultrafast"
      // with profile main gave a Constrained Baseline stream. The asked
      // profile keeps its entropy coder (and High its 8x8 transform).
      std::vector<std::string> params;
      if (profile == "main" || profile == "high") set(options, "coder", "cabac");
      // High with constant bitrate and aligned keyframes ends up as
      // "8x8dct=1:nal-hrd=cbr:force-cfr=1:scenecut=0".
      if (profile == "high") params.push_back("8x8dct=1");
      if (setup.cbr) params.insert(params.end(), {"nal-hrd=cbr", "force-cfr=1"});
      // A scene cut would otherwise insert a keyframe between the regular ones and break their
      // alignment.
      if (setup.keyframeAligned) params.push_back("scenecut=0");
      std::string joined;
      for (const std::string& p : params) joined += (joined.empty() ? "" : ":") + p;
      if (!joined.empty()) set(options, "x264-params", joined);
      // The zerolatency tune already turns lookahead off; an explicit value would override it and
      // bring the delay back.
      if (setup.holdFewFrames && !setup.lowLatency) set(options, "rc-lookahead", std::to_string(kFewLookahead));
    } else {
      // x265 takes these settings through one colon-separated string, so each addition below has
      // to start with a colon.
      std::string params = setup.cbr ? "log-level=error:strict-cbr=1" : "log-level=error";
      if (setup.keyframeAligned) params += ":scenecut=0";
      if (setup.holdFewFrames && !setup.lowLatency) params += ":rc-lookahead=" + std::to_string(kFewLookahead);
      set(options, "x265-params", params);
    }
  } else if (endsWith(name, "_nvenc")) {
    set(options, "preset", "p4");
    set(options, "tune", setup.lowLatency ? "ll" : "hq");
    set(options, "rc", setup.cbr ? "cbr" : "vbr");
    if (setup.keyframeAligned) set(options, "no-scenecut", "1");
    if (setup.lowLatency) set(options, "zerolatency", "1");
    // The profile setting is passed on for H.264 alone; HEVC and AV1 keep the encoder's own
    // choice.
    if (word == "h264" && !profile.empty()) set(options, "profile", profile);
    set(options, "spatial-aq", "1");
    if (setup.cbr) set(options, "multipass", "qres");
  } else if (endsWith(name, "_qsv")) {
    set(options, "preset", "veryfast");
    if (setup.lowPower) set(options, "low_power", "1");
    if (word == "h264" && !profile.empty()) set(options, "profile", profile);
  } else if (endsWith(name, "_amf")) {
    set(options, "usage", setup.lowLatency ? "lowlatency" : "transcoding");
    set(options, "quality", "speed");
    set(options, "rc", setup.cbr ? "cbr" : "vbr_peak");
    if (word == "h264" && !profile.empty())
      set(options, "profile", profile == "baseline" ? "constrained_baseline" : profile);
  } else if (endsWith(name, "_mf")) {
    set(options, "rate_control", setup.cbr ? "cbr" : "pc_vbr");
    set(options, "hw_encoding", "1");
    if (setup.lowLatency) set(options, "scenario", "live_streaming");
  } else if (endsWith(name, "_vaapi")) {
    set(options, "rc_mode", setup.cbr ? "CBR" : "VBR");
    if (setup.lowPower) set(options, "low_power", "1");
    // The options set so far remain in the dictionary on failure, for the caller to free.
    if (!attachVaapi(ctx, hw)) return false;
  } else if (name == "libsvtav1") {
    set(options, "preset", setup.lowLatency ? "10" : "8");
  } else if (name == "librav1e") {
    set(options, "speed", "10");
  } else if (name == "libaom-av1") {
    set(options, "cpu-used", "8");
    set(options, "usage", "realtime");
  } else if (name == "prores_aw" || name == "prores") {
    // These two names take a number in the context, the other ProRes encoders a word as an option,
    // so the exact names have to be tested before the prefix.
    ctx->profile = proresProfileNumber(setup.proresProfile);
    set(options, "vendor", "apl0");
  } else if (name.rfind("prores", 0) == 0) {
    set(options, "profile", setup.proresProfile);
    if (name == "prores_ks") set(options, "vendor", "apl0");
  } else if (name == "dnxhd") {
    set(options, "profile", setup.dnxhdProfile);
  } else if (name == "mjpeg") {
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // In constant-quality mode the scale goes in lambda units; 1 is the finest and 31 the
    // coarsest, and values outside are clamped.
    ctx->global_quality = FF_QP2LAMBDA * std::clamp(setup.quality, 1, 31);
    ctx->color_range = AVCOL_RANGE_JPEG;
    // The YUVJ formats imply full range by themselves; a plain YUV format marked full range is let
    // through with the looser compliance level.
    if (ctx->pix_fmt != AV_PIX_FMT_YUVJ420P && ctx->pix_fmt != AV_PIX_FMT_YUVJ422P)
      ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  } else if (name == "mpeg2video") {
    // MPEG-2 takes half a second instead of the set interval: 25 frames a second gives 12.5,
    // rounded to 13.
    const auto half = roundHalfAway(static_cast<double>(setup.fpsNum) / setup.fpsDen * 0.5);
    ctx->gop_size = static_cast<int>(std::max<std::int64_t>(1, half));
  }
  return true;
}

}  // namespace brv::enc
