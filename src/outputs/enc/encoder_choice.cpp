/*
 * Finds the encoders to try for a codec word and the hardware ones that work on this machine.
 * encoderTable gives names in order of preference, encoderCandidates keeps those in the FFmpeg
 * build, and the probe opens the hardware names in turn until one succeeds. The result is kept for
 * the life of the process under a mutex, and usableEncoders asks for it through the replaceable
 * function of hardwareEncoderFor.
 */
#include "outputs/enc/encoder_choice.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "outputs/enc/types.h"
#include "outputs/enc/video_config.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
}

namespace brv::enc {

namespace {

struct Row {
  std::vector<std::string> hardware;
  std::vector<std::string> software;
};

// Each list is in order of preference. A word without a row has no candidates.
const std::map<std::string, Row>& table() {
  static const std::map<std::string, Row> rows = {
      {"h264", {{"h264_vaapi", "h264_nvenc", "h264_qsv"}, {"libx264"}}},
      {"hevc", {{"hevc_vaapi", "hevc_nvenc", "hevc_qsv"}, {"libx265"}}},
      {"av1", {{"av1_nvenc", "av1_qsv", "av1_amf", "av1_vaapi"}, {"libsvtav1", "librav1e", "libaom-av1"}}},
      {"mpeg2", {{}, {"mpeg2video"}}},
      {"prores", {{}, {"prores_aw", "prores_ks", "prores"}}},
      {"dnxhd", {{}, {"dnxhd"}}},
      {"mjpeg", {{}, {"mjpeg"}}},
      {"rawvideo", {{}, {"rawvideo"}}},
      {"dvvideo", {{}, {"dvvideo"}}},
      {"wmv1", {{}, {"wmv1", "wmv2"}}},
      {"wmv2", {{}, {"wmv2", "wmv1"}}},
  };
  return rows;
}

std::mutex& probeMutex() {
  static std::mutex m;
  return m;
}
// Guarded by probeMutex, as is probed. A name is empty before the probe and also when no encoder
// opened, so probed tells the two apart.
HwEncoders probeCache;
bool probed = false;

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Opens one encoder at 640x360 to see whether it works here.
bool probeOne(const std::string& name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  ctx->width = 640;
  ctx->height = 360;
  ctx->time_base = AVRational{1, 30};
  ctx->framerate = AVRational{30, 1};
  ctx->bit_rate = 1000000;
  ctx->pix_fmt = AV_PIX_FMT_NV12;
  // NV12 is kept when the encoder lists it or lists nothing; otherwise its first listed format is
  // tried.
  if (codec->pix_fmts) {
    bool hasNv12 = false;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == AV_PIX_FMT_NV12) hasNv12 = true;
    if (!hasNv12 && codec->pix_fmts[0] != AV_PIX_FMT_NONE) ctx->pix_fmt = codec->pix_fmts[0];
  }
  // A VAAPI encoder takes frames of a device on the render node.
  HwContexts hw;
  // The device must be attached before the open, and if that fails the open is not tried. Both
  // paths reach the cleanup below.
  bool ok = !endsWith(name, "_vaapi") || attachVaapi(ctx, hw);
  ok = ok && avcodec_open2(ctx, codec, nullptr) >= 0;
  avcodec_free_context(&ctx);
  hw.release();
  return ok;
}

std::string probeCodec(const std::string& word) {
  for (const auto& name : encoderCandidates(word, true)) {
    // Software names follow the hardware ones, so the first "lib" name ends the search: for h264
    // that is libx264, after the VAAPI, NVENC and QSV names.
    if (name.rfind("lib", 0) == 0) break;
    if (probeOne(name)) return name;
  }
  return {};
}

}  // namespace

std::vector<std::string> encoderTable(const std::string& codec, bool preferHardware) {
  auto it = table().find(codec);
  if (it == table().end()) return {};
  const Row& row = it->second;
  // The other kind is appended, not left out: h264 without the preference gives libx264 first and
  // then the three hardware names.
  std::vector<std::string> out = preferHardware ? row.hardware : row.software;
  const auto& rest = preferHardware ? row.software : row.hardware;
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<std::string> encoderCandidates(const std::string& codec, bool preferHardware) {
  std::vector<std::string> out;
  for (auto& name : encoderTable(codec, preferHardware))
    if (avcodec_find_encoder_by_name(name.c_str())) out.push_back(name);
  return out;
}

bool isHardwareEncoder(const std::string& name) {
  for (const char* suffix : {"_nvenc", "_qsv", "_amf", "_mf", "_videotoolbox", "_vaapi", "_v4l2m2m"})
    if (endsWith(name, suffix)) return true;
  return false;
}

HwEncoders probeHardware() {
  // Held for the whole probe, so a second caller waits for the result instead of opening the
  // encoders again. hardwareProbed waits on it too.
  std::lock_guard lock(probeMutex());
  if (!probed) {
    probeCache.h264 = probeCodec("h264");
    probeCache.hevc = probeCodec("hevc");
    probed = true;
  }
  return probeCache;
}

bool hardwareProbed(HwEncoders* out) {
  std::lock_guard lock(probeMutex());
  if (out) *out = probeCache;
  return probed;
}

std::function<std::string(const std::string& codec)>& hardwareEncoderFor() {
  // The default runs the probe on its first call, which takes as long as opening the encoders.
  // Words other than h264 and hevc give an empty name.
  static std::function<std::string(const std::string&)> find = [](const std::string& codec) {
    const HwEncoders found = probeHardware();
    return codec == "hevc" ? found.hevc : codec == "h264" ? found.h264 : std::string();
  };
  return find;
}

UsableEncoders usableEncoders(const std::vector<std::string>& built) {
  UsableEncoders usable;
  std::vector<std::string> opened;
  // One name per codec is collected, so if h264_vaapi is the answer, h264_nvenc is left out even
  // when the build has it.
  for (const char* codec : {"h264", "hevc"})
    if (std::string found = hardwareEncoderFor()(codec); !found.empty()) opened.push_back(found);
  for (const std::string& name : built) {
    if (!isHardwareEncoder(name))
      usable.software.push_back(name);
    else if (std::find(opened.begin(), opened.end(), name) != opened.end())
      usable.hardware.push_back(name);
  }
  return usable;
}

bool hasProtocol(const std::string& name, bool output) {
  // FFmpeg keeps its place in the list here between calls; it must start as null.
  void* opaque = nullptr;
  while (const char* p = avio_enum_protocols(&opaque, output ? 1 : 0))
    if (name == p) return true;
  return false;
}

bool cudaSurfaceInput(const VideoSpec&) { return false; }

}  // namespace brv::enc
