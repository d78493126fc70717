/*
 * Lists the abilities of the linked FFmpeg libraries by walking FFmpeg's own enumerations and by
 * looking up a fixed set of encoder names.
 */
#include "sources/media/ffmpeg_info.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/hwcontext.h>
}

namespace brv {

FfmpegInfo ffmpegInfo() {
  FfmpegInfo info;
  info.version = av_version_info();
  for (AVHWDeviceType t = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE);
       t != AV_HWDEVICE_TYPE_NONE; t = av_hwdevice_iterate_types(t))
    info.hwDevices.emplace_back(av_hwdevice_get_type_name(t));
  static const char* const kCandidates[] = {
      "h264_videotoolbox", "hevc_videotoolbox", "h264_nvenc", "hevc_nvenc",
      "h264_qsv",          "hevc_qsv",          "h264_amf",   "hevc_amf",
      "h264_vaapi",        "hevc_vaapi",        "libx264",    "libx265"};
  // Finding an encoder by name shows only that it was built into the library; opening it can still
  // fail where the hardware or driver is absent.
  for (const char* name : kCandidates)
    if (avcodec_find_encoder_by_name(name)) info.encoders.emplace_back(name);
  void* opaque = nullptr;
  while (const char* name = avio_enum_protocols(&opaque, 0)) info.protocols.emplace_back(name);
  return info;
}

bool ffmpegHasProtocol(const std::string& name) {
  // FFmpeg keeps its place in the enumeration here; starting from null begins at the first
  // protocol.
  void* opaque = nullptr;
  while (const char* p = avio_enum_protocols(&opaque, 0))
    if (name == p) return true;
  return false;
}

void* sharedCudaDevice() { return nullptr; }

}  // namespace brv
