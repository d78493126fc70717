// Encoding plans of the file recorders and of the per-input recordings: a
// recorder's settings (formats MP4, AVI, zAro AVI, WMV, WMV Streaming and
// FFMPEG with their codec, profile and quality words) turned into FFmpeg
// encoders, a container and muxer options, and the session, sink and entry
// texts of one recorder. Pure functions of the settings they are given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "outputs/enc/types.h"

namespace brv {

struct RecorderSettings;
struct ZiredAvazozSettings;

struct RecorderPlan {
  enc::VideoSpec video;
  std::string audioCodec = "aac";
  int audioBitrate = 128;  // kbit/s
  std::string container = "mp4";
  std::string extension = "mp4";
  std::map<std::string, std::string> muxerOptions;
  // Fragments while recording, the index moved to the front at a clean stop.
  bool indexFirstAtClose = false;
  // Fragments while recording, finished in place as a regular file at a
  // clean stop (the media stays where it was written).
  bool finishInPlaceAtClose = false;
  int audioLayout = 0;
};

// The settings besides the recorder that a recorder's plan reads.
struct PlanSettings {
  std::string audioBitRate = "16 Bit PCM";  // sample format of uncompressed sound
  int memoryBuffer = 10;
  bool interlaced = true;
  std::string productionRate = "PAL 50p";
  std::string productionSize = "1920x1080";
};

// The codec word an MP4 profile ("H264High", "HEVCMain" ...) encodes with:
// "hevc" or "h264".
std::string profileCodec(const std::string& profile);

// "pcm_f32le" for "32 Bit Float", else "pcm_s16le".
std::string pcmCodec(const std::string& audioBitRate);

// False for the FFmpeg codecs that set their own picture quality and write
// uncompressed sound (ProRes, VC-3): the Video and Audio Quality texts are
// not used by them.
bool ffmpegCodecUsesQuality(const std::string& codec);
// What the FFmpeg Video and Audio Quality boxes tell the operator for
// `codec`: how their values are read, or why the codec uses neither.
std::string ffmpegVideoQualityNote(const std::string& codec);
std::string ffmpegAudioQualityNote(const std::string& codec);

// Fills the plan for the format "FFMPEG" from its four texts.
void applyFfmpegCodec(RecorderPlan& plan, const std::string& codec, const std::string& container,
                      const std::string& videoQuality, const std::string& audioQuality,
                      const std::string& audioBitRate);

RecorderPlan recorderPlan(const RecorderSettings& recorder, const PlanSettings& settings);
// The plan of the per-input recordings; size and rate are the caller's.
RecorderPlan ziredAvazozPlan(const ZiredAvazozSettings& settings, const std::string& audioBitRate);

// Everything one recorder's session and entry are made of. `path` is the
// file the recorder writes (ignored by "WMV Streaming", which serves its
// stream over HTTP on this machine, or on the LAN with `httpLan`).
struct RecorderStart {
  std::string kind;  // "record" or "record2"
  std::string name;  // "Recording" or "Recording 2"
  enc::AudioSpec audio;
  enc::SinkSpec sink;
  std::string tap;     // audio source, empty without sound
  std::string source;  // the output view recorded
  std::string audioText;
  std::string resolution;
  std::string codec;
  std::string file;  // empty for a served stream
  std::vector<std::string> log;
};
RecorderStart recorderStart(const RecorderSettings& recorder, int index, const RecorderPlan& plan,
                            const PlanSettings& settings, const std::string& path);

// A recording file written out packet by packet, so that what was recorded
// before a crash is on disk (as far as its container can be read unfinished).
void writeThrough(enc::SinkSpec& sink);

// Minutes between automatic new files: the leading integer of the text.
int newFileMinutes(const std::string& newFileEvery);

}  // namespace brv
