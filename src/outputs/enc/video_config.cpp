#include "outputs/enc/video_config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "outputs/enc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

namespace brv::enc {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void set(AVDictionary** options, const char* key, const std::string& value) {
  av_dict_set(options, key, value.c_str(), 0);
}

// The first preferred format the encoder lists, else its first one; the
// first preference when it lists none.
AVPixelFormat pickFormat(const AVCodec* codec, const std::vector<AVPixelFormat>& prefs, bool fixed) {
  if (fixed || !codec || !codec->pix_fmts) return prefs.front();
  for (AVPixelFormat want : prefs)
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == want) return want;
  return codec->pix_fmts[0] != AV_PIX_FMT_NONE ? codec->pix_fmts[0] : prefs.front();
}

AVPixelFormat pixelFormatFor(const AVCodec* codec, const VideoSpec& spec) {
  const std::string& c = spec.codec;
  if (c == "h264" || c == "hevc" || c == "av1") return pickFormat(codec, {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P}, false);
  if (c == "dnxhd") return pickFormat(codec, {AV_PIX_FMT_YUV422P}, false);
  if (c == "mjpeg")
    return pickFormat(codec, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, false);
  if (c == "prores") {
    if (spec.proresProfile.rfind("4444", 0) == 0)
      return pickFormat(codec, {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV422P10LE}, false);
    return pickFormat(codec, {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P10LE}, false);
  }
  if (c == "rawvideo") return AV_PIX_FMT_UYVY422;
  if (c == "dvvideo") return pickFormat(codec, {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV411P}, false);
  return pickFormat(codec, {AV_PIX_FMT_YUV420P}, false);
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

bool attachVaapi(AVCodecContext* ctx, HwContexts& hw) {
  hw.release();
  if (av_hwdevice_ctx_create(&hw.vaapiDevice, AV_HWDEVICE_TYPE_VAAPI, kVaapiDevice, nullptr, 0) < 0) return false;
  hw.vaapiFrames = av_hwframe_ctx_alloc(hw.vaapiDevice);
  if (!hw.vaapiFrames) return false;
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hw.vaapiFrames->data);
  frames->format = AV_PIX_FMT_VAAPI;
  frames->sw_format = AV_PIX_FMT_NV12;
  frames->width = ctx->width;
  frames->height = ctx->height;
  frames->initial_pool_size = 16;
  if (av_hwframe_ctx_init(hw.vaapiFrames) < 0) return false;
  ctx->pix_fmt = AV_PIX_FMT_VAAPI;
  ctx->hw_frames_ctx = av_buffer_ref(hw.vaapiFrames);
  return ctx->hw_frames_ctx != nullptr;
}

namespace {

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
  av_buffer_unref(&vaapiFrames);
  av_buffer_unref(&vaapiDevice);
}

int gopFrames(const VideoSpec& spec) {
  const double seconds = spec.keyframeSeconds > 0 ? spec.keyframeSeconds : 2.0;
  const auto g = roundHalfAway(static_cast<double>(spec.fpsNum) / spec.fpsDen * seconds);
  return static_cast<int>(std::max<std::int64_t>(1, g));
}

bool configureVideo(AVCodecContext* ctx, const std::string& name, AVDictionary** options,
                    const VideoSpec& spec, bool globalHeader, HwContexts& hw) {
  const AVCodec* codec = ctx->codec ? ctx->codec : avcodec_find_encoder_by_name(name.c_str());
  ctx->width = spec.width;
  ctx->height = spec.height;
  ctx->time_base = AVRational{spec.fpsDen, spec.fpsNum};
  ctx->framerate = AVRational{spec.fpsNum, spec.fpsDen};
  ctx->sample_aspect_ratio = AVRational{1, 1};
  const int g = gopFrames(spec);
  ctx->gop_size = g;
  ctx->keyint_min = g;
  ctx->max_b_frames = 0;
  ctx->color_primaries = AVCOL_PRI_BT709;
  ctx->color_trc = AVCOL_TRC_BT709;
  ctx->colorspace = AVCOL_SPC_BT709;
  ctx->color_range = AVCOL_RANGE_MPEG;
  if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (spec.interlaced) {
    ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    ctx->field_order = AV_FIELD_TT;
  }
  ctx->thread_count = std::max(0, spec.threads);

  const std::string& word = spec.codec;
  if (word == "h264" || word == "hevc" || word == "av1" || word == "mpeg2" || word == "wmv1" || word == "wmv2") {
    const std::int64_t rate = static_cast<std::int64_t>(spec.bitrateKbps) * 1000;
    ctx->bit_rate = rate;
    if (word == "h264" || word == "hevc" || word == "av1") {
      ctx->rc_max_rate = (spec.cbr || spec.lowLatency) ? rate : static_cast<std::int64_t>(spec.bitrateKbps) * 1500;
      const std::int64_t buffer = spec.cbr ? rate : static_cast<std::int64_t>(spec.bitrateKbps) * 2000;
      ctx->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(buffer, INT_MAX));
    }
  }
  const std::string profile = lower(spec.profile);
  ctx->pix_fmt = pixelFormatFor(codec, spec);

  if (name == "libx264" || name == "libx265") {
    set(options, "preset", spec.preset.empty() ? "veryfast" : spec.preset);
    if (spec.lowLatency) set(options, "tune", "zerolatency");
    if (name == "libx264") {
      if (!profile.empty()) set(options, "profile", profile);
      if (!spec.level.empty()) set(options, "level", spec.level);
      std::string params;
      if (spec.cbr) params = "nal-hrd=cbr:force-cfr=1";
      if (spec.keyframeAligned) params += spec.cbr ? ":scenecut=0" : "scenecut=0";
      if (!params.empty()) set(options, "x264-params", params);
    } else {
      std::string params = spec.cbr ? "log-level=error:strict-cbr=1" : "log-level=error";
      if (spec.keyframeAligned) params += ":scenecut=0";
      set(options, "x265-params", params);
    }
  } else if (endsWith(name, "_nvenc")) {
    set(options, "preset", "p4");
    set(options, "tune", spec.lowLatency ? "ll" : "hq");
    set(options, "rc", spec.cbr ? "cbr" : "vbr");
    if (spec.keyframeAligned) set(options, "no-scenecut", "1");
    if (spec.lowLatency) set(options, "zerolatency", "1");
    if (word == "h264" && !profile.empty()) set(options, "profile", profile);
    set(options, "spatial-aq", "1");
    if (spec.cbr) set(options, "multipass", "qres");
  } else if (endsWith(name, "_qsv")) {
    set(options, "preset", "veryfast");
    if (spec.lowPower) set(options, "low_power", "1");
    if (word == "h264" && !profile.empty()) set(options, "profile", profile);
  } else if (endsWith(name, "_amf")) {
    set(options, "usage", spec.lowLatency ? "lowlatency" : "transcoding");
    set(options, "quality", "speed");
    set(options, "rc", spec.cbr ? "cbr" : "vbr_peak");
    if (word == "h264" && !profile.empty())
      set(options, "profile", profile == "baseline" ? "constrained_baseline" : profile);
  } else if (endsWith(name, "_mf")) {
    set(options, "rate_control", spec.cbr ? "cbr" : "pc_vbr");
    set(options, "hw_encoding", "1");
    if (spec.lowLatency) set(options, "scenario", "live_streaming");
  } else if (endsWith(name, "_vaapi")) {
    set(options, "rc_mode", spec.cbr ? "CBR" : "VBR");
    if (spec.lowPower) set(options, "low_power", "1");
    if (!attachVaapi(ctx, hw)) return false;
  } else if (name == "libsvtav1") {
    set(options, "preset", spec.lowLatency ? "10" : "8");
  } else if (name == "librav1e") {
    set(options, "speed", "10");
  } else if (name == "libaom-av1") {
    set(options, "cpu-used", "8");
    set(options, "usage", "realtime");
  } else if (name == "prores_aw" || name == "prores") {
    ctx->profile = proresProfileNumber(spec.proresProfile);
    set(options, "vendor", "apl0");
  } else if (name.rfind("prores", 0) == 0) {
    set(options, "profile", spec.proresProfile);
    if (name == "prores_ks") set(options, "vendor", "apl0");
  } else if (name == "dnxhd") {
    set(options, "profile", spec.dnxhdProfile);
  } else if (name == "mjpeg") {
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * std::clamp(spec.quality, 1, 31);
    ctx->color_range = AVCOL_RANGE_JPEG;
    if (ctx->pix_fmt != AV_PIX_FMT_YUVJ420P && ctx->pix_fmt != AV_PIX_FMT_YUVJ422P)
      ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  } else if (name == "mpeg2video") {
    const auto half = roundHalfAway(static_cast<double>(spec.fpsNum) / spec.fpsDen * 0.5);
    ctx->gop_size = static_cast<int>(std::max<std::int64_t>(1, half));
  }
  return true;
}

}  // namespace brv::enc
