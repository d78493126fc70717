#include "outputs/record/recorder_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "outputs/manager/test_output.h"
#include "outputs/record/file_names.h"
#include "outputs/stream/stream_quality.h"
#include "state/settings_recording.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A bit rate in kbit/s from "8M", "2.5M", "6000K", "6000": the number at the
// start of the text, scaled by a final K or M. A value that comes out as
// zero or below gives the default.
int qualityKbps(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) number += text[i++];
  double v = 0;
  if (number.find_first_of("0123456789") != std::string::npos) v = std::strtod(number.c_str(), nullptr);
  const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
  const double kbps = last == 'M' ? v * 1000 : v;
  const long long rounded = std::llround(kbps);
  return rounded > 0 ? static_cast<int>(std::min<long long>(rounded, 2'000'000'000)) : fallback;
}

void applyProfile(RecorderPlan& plan, const std::string& profile) {
  plan.video.codec = profileCodec(profile);
  plan.video.profile = profile == "H264High"                                 ? "high"
                       : (profile == "H264Main" || profile == "HEVCMain") ? "main"
                                                                            : "baseline";
}

// An MP4 is written as a header and then self-contained fragments: one at
// every keyframe and at the latest every tenth of a second, so a file cut
// off by a crash keeps all but its last tenth of a second and what the
// encoder still held, which it is told to keep short: on a busy machine the
// encoder's own lag comes on top, and the last second must survive. A
// plain MP4 is then rewritten at a clean stop as a regular one with its
// index at the front; a fault-tolerant one stays fragmented.
void applyMp4Layout(RecorderPlan& plan, bool faultTolerant) {
  plan.muxerOptions["movflags"] = "+frag_keyframe+empty_moov+default_base_moof";
  plan.muxerOptions["frag_duration"] = "100000";
  plan.video.holdFewFrames = true;
  plan.indexFirstAtClose = !faultTolerant;
}

// A ProRes MOV is written as fragments of at most a quarter second, so a
// crash keeps all but the last of them. Every ProRes picture is a keyframe,
// so fragments are cut by duration alone, not at each keyframe. A clean
// stop finishes the file in place as a regular MOV: copying hours of ProRes
// once more would take minutes and twice the disk.
void applyMovLayout(RecorderPlan& plan) {
  plan.muxerOptions["movflags"] = "+empty_moov+default_base_moof";
  plan.muxerOptions["frag_duration"] = "250000";
  plan.finishInPlaceAtClose = true;
}

void applyUncompressedAudio(RecorderPlan& plan, const std::string& audioBitRate) {
  plan.audioCodec = pcmCodec(audioBitRate);
  plan.audioBitrate = 0;
}

int aviQuality(const std::string& quality) { return quality == "LQ" ? 8 : quality == "SQ" ? 5 : 2; }

}  // namespace

std::string profileCodec(const std::string& profile) {
  return profile == "HEVCMain" ? "hevc" : "h264";
}

std::string pcmCodec(const std::string& audioBitRate) {
  return audioBitRate == "32 Bit Float" ? "pcm_f32le" : "pcm_s16le";
}

bool ffmpegCodecUsesQuality(const std::string& codec) {
  return codec != "ProRes" && codec != "VC-3";
}

std::string ffmpegVideoQualityNote(const std::string& codec) {
  return ffmpegCodecUsesQuality(codec)
             ? "The video bit rate: 8M is 8 Mbit/s, 6000K or 6000 is 6000 kbit/s. A value under 1 "
               "kbit/s (0.4K, 0) records at the default 8M"
             : codec + " sets its own picture quality: no bit rate is used";
}

std::string ffmpegAudioQualityNote(const std::string& codec) {
  return ffmpegCodecUsesQuality(codec)
             ? "The audio bit rate: 384k is 384 kbit/s. A value under 1 kbit/s records at the "
               "default 384k"
             : codec + " records uncompressed sound (PCM): no bit rate is used";
}

void applyFfmpegCodec(RecorderPlan& plan, const std::string& codec, const std::string& container,
                      const std::string& videoQuality, const std::string& audioQuality,
                      const std::string& audioBitRate) {
  const int videoKbps = qualityKbps(videoQuality, 8000);
  const int audioKbps = qualityKbps(audioQuality, 384);
  if (codec == "MP4 x264 AAC" || codec == "MP4 x264 AAC Superfast" || codec == "MP4 NVENC AAC") {
    const bool nvenc = codec == "MP4 NVENC AAC";
    plan.video.codec = "h264";
    plan.video.bitrateKbps = videoKbps;
    plan.video.preset = codec.find("Superfast") != std::string::npos ? "superfast" : "veryfast";
    plan.video.encoders = {nvenc ? "h264_nvenc" : "libx264"};
    plan.video.hwEncoder = nvenc;
    plan.audioCodec = "aac";
    plan.audioBitrate = audioKbps;
    plan.container = "mp4";
    plan.extension = "mp4";
    // Written as fragments like the MP4 format, so that a crash leaves a
    // playable file; a clean stop moves the index to the front as before.
    applyMp4Layout(plan, false);
  } else if (!ffmpegCodecUsesQuality(codec)) {
    plan.video.codec = codec == "ProRes" ? "prores" : "dnxhd";
    applyUncompressedAudio(plan, audioBitRate);
    plan.container = codec == "ProRes" ? "mov" : "mxf";
    plan.extension = plan.container;
    if (codec == "ProRes") applyMovLayout(plan);
  } else {
    plan.video.codec = "mpeg2";
    plan.video.bitrateKbps = videoKbps;
    plan.audioCodec = "mp2";
    plan.audioBitrate = std::min(audioKbps, 384);
    const bool programStream = container.find("mpg") != std::string::npos;
    plan.container = programStream ? "vob" : "mpegts";
    plan.extension = programStream ? "mpg" : "ts";
  }
}

RecorderPlan recorderPlan(const RecorderSettings& r, const PlanSettings& settings) {
  RecorderPlan plan;
  plan.video.hwEncoder = r.hwEncoder;
  if (r.format == "AVI") {
    plan.video.codec = startsWith(r.aviCodec, "YUV") ? "rawvideo" : startsWith(r.aviCodec, "DV") ? "dvvideo" : "mjpeg";
    applyUncompressedAudio(plan, settings.audioBitRate);
    plan.container = r.aviFormat == "MKV" ? "matroska" : "avi";
    plan.extension = r.aviFormat == "MKV" ? "mkv" : "avi";
    plan.video.quality = 3;
  } else if (r.format == "zAro AVI") {
    plan.video.codec = "mjpeg";
    applyUncompressedAudio(plan, settings.audioBitRate);
    plan.container = plan.extension = "avi";
    plan.video.quality = aviQuality(r.zaroAviQuality);
  } else if (r.format == "WMV" || r.format == "WMV Streaming") {
    plan.video.codec = r.wmvCodec == "WMV1" ? "wmv1" : "wmv2";
    plan.video.bitrateKbps = std::max(10, r.wmvBitrate / 1000);
    plan.audioCodec = "wmav2";
    int kbps = 64;
    if (std::sscanf(r.wmvAudioCodec.c_str(), "WMA 9.2 - %d", &kbps) != 1) kbps = 64;
    plan.audioBitrate = std::clamp(kbps, 32, 192);
    plan.container = "asf";
    plan.extension = "wmv";
    plan.audioLayout = 1;
  } else if (r.format == "FFMPEG") {
    applyFfmpegCodec(plan, r.ffmpegCodec, r.ffmpegFormat, r.ffmpegVideoQuality, r.ffmpegAudioQuality,
                     settings.audioBitRate);
  } else {
    applyProfile(plan, r.profile);
    plan.video.bitrateKbps = r.bitRateMbps > 0 ? static_cast<int>(std::llround(r.bitRateMbps * 1000)) : 8000;
    plan.audioCodec = "aac";
    plan.audioBitrate = r.audioBitrate < 1 ? 192 : r.audioBitrate;
    applyMp4Layout(plan, r.faultTolerant);
  }

  auto [width, height] = out::parseSize(r.size.empty() ? settings.productionSize : r.size, 1920, 1080);
  const std::string rateName = r.frameRate.empty() ? settings.productionRate : r.frameRate;
  double fps = startsWith(r.format, "WMV") && r.wmvFps > 0 ? r.wmvFps : frameRateToFps(rateName);
  if (plan.video.codec == "dvvideo") {
    const double off = std::min(std::fabs(fps - 25), std::fabs(fps - 50));
    if (off < 1) {
      width = 720, height = 576, fps = 25;
    } else {
      width = 720, height = 480, fps = 29.97002997002997;
    }
  }
  plan.video.width = width;
  plan.video.height = height;
  int num = 0, den = 0;
  fpsRational(fps, &num, &den);
  plan.video.fpsNum = num;
  plan.video.fpsDen = den;
  plan.video.keyframeSeconds = 2.0;
  plan.video.queueDepth = std::clamp(settings.memoryBuffer, 2, 120);
  const std::string& c = plan.video.codec;
  plan.video.interlaced = settings.interlaced && !rateName.empty() && rateName.back() == 'i' &&
                          (c == "h264" || c == "mpeg2" || c == "hevc" || c == "dvvideo");
  return plan;
}

RecorderPlan ziredAvazozPlan(const ZiredAvazozSettings& s, const std::string& audioBitRate) {
  RecorderPlan plan;
  plan.video.hwEncoder = s.hwEncoder;
  if (s.format == "MP4") {
    applyProfile(plan, s.profile);
    plan.video.bitrateKbps = s.videoBitrate > 0 ? static_cast<int>(std::llround(s.videoBitrate * 1000)) : 8000;
    plan.audioCodec = "aac";
    plan.audioBitrate = s.audioBitrate <= 0 ? 192 : s.audioBitrate;
    applyMp4Layout(plan, s.faultTolerant);
  } else if (s.format == "FFMPEG") {
    applyFfmpegCodec(plan, s.ffmpegCodec, s.ffmpegFormat, s.ffmpegVideoQuality, s.ffmpegAudioQuality, audioBitRate);
  } else if (s.format == "zAro AVI") {
    plan.video.codec = "mjpeg";
    applyUncompressedAudio(plan, audioBitRate);
    plan.container = plan.extension = "avi";
    plan.video.quality = aviQuality(s.quality);
  } else {
    plan.video.codec = startsWith(s.codec, "YUV") ? "rawvideo" : "mjpeg";
    applyUncompressedAudio(plan, audioBitRate);
    plan.container = s.format == "MKV" ? "matroska" : "avi";
    plan.extension = s.format == "MKV" ? "mkv" : "avi";
    plan.video.quality = 3;
  }
  return plan;
}

RecorderStart recorderStart(const RecorderSettings& r, int index, const RecorderPlan& plan,
                            const PlanSettings& settings, const std::string& path) {
  RecorderStart s;
  s.kind = index == 0 ? "record" : "record2";
  s.name = index == 0 ? "Recording" : "Recording 2";
  s.audio.enabled = r.audio;
  s.audio.channels = out::tapChannels(r.audioChannels);
  s.audio.codec = plan.audioCodec;
  s.audio.bitrateKbps = plan.audioBitrate;
  s.audio.layout = plan.audioLayout;
  s.audio.delayMs = r.audioDelay;
  s.audio.gain = 1.0f;

  s.sink.format = plan.container;
  s.sink.muxerOptions = plan.muxerOptions;
  s.sink.indexFirstAtClose = plan.indexFirstAtClose;
  s.sink.finishInPlaceAtClose = plan.finishInPlaceAtClose;
  s.sink.label = s.name;
  if (r.format == "WMV Streaming") {
    // Served on this machine only, unless the recorder opens it to the LAN.
    const std::string port = std::to_string(r.httpPort);
    s.sink.url = (r.httpLan ? "http://0.0.0.0:" : "http://127.0.0.1:") + port + "/";
    s.sink.ioOptions = {{"listen", "1"}};
    s.sink.listens = true;
    s.sink.network = true;
    s.sink.reconnect = true;
    s.sink.maxLatencySeconds = 20;
    s.sink.target = "http://localhost:" + port + "/";
  } else {
    s.sink.url = path;
    s.sink.target = path;
    s.sink.maxLatencySeconds = 10;
    writeThrough(s.sink);
    s.file = path;
    if (const auto& hook = out::recordingTimecode())
      s.sink.timecode = hook("", static_cast<double>(plan.video.fpsNum) / std::max(1, plan.video.fpsDen));
  }

  s.tap = r.audio ? r.audioChannels : "";
  s.source = r.source.empty() ? "Output 1" : r.source;
  s.audioText = r.audio ? r.audioChannels : "None";
  s.resolution = std::to_string(plan.video.width) + "x" + std::to_string(plan.video.height);
  s.codec = r.format == "MP4"      ? r.profile
            : r.format == "FFMPEG" ? r.ffmpegCodec
            : r.format == "AVI"    ? out::brand(r.aviCodec)
                                   : out::brand(r.format);
  s.log.push_back("Recording to " + s.sink.target);
  if (!r.frameRate.empty() && r.frameRate != settings.productionRate)
    s.log.push_back("Recording at " + r.frameRate + " while the production runs at " + settings.productionRate +
                    " (Recording Settings \u25B8 Frame Rate)");
  return s;
}

void writeThrough(enc::SinkSpec& sink) {
  sink.muxerOptions["flush_packets"] = "1";
  // Matroska keeps a cluster in memory until it closes it: a quarter second
  // at most, which a crash loses with what the encoder still held.
  if (sink.format == "matroska") sink.muxerOptions["cluster_time_limit"] = "250";
}

int newFileMinutes(const std::string& newFileEvery) {
  return std::atoi(newFileEvery.c_str());
}

}  // namespace brv
