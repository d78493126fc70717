// The recording, external and ziredAvazoz sections of the application
// settings: the recorders of the program output, the four External outputs
// and the per-input recording (ZiredAvazoz). Members named avi*, wmv*, zaro*
// and httpPort belong to the exchanged zAro settings format; they are kept
// and written back.
#pragma once

#include <string>
#include <vector>

#include "state/json_map.h"
#include "state/vocab/frame_rate.h"

namespace brv {

// One recorder. A new recorder and an element read from a document start
// from these values.
struct RecorderSettings {
  bool enabled = false;
  std::string source = "Output 1";
  std::string format = "MP4";
  std::string filename = "capture.mp4";
  std::string size = "1920x1080";
  std::string frameRate = defaultFrameRate();
  double bitRateMbps = 8;
  std::string profile = "H264Baseline";
  bool hwEncoder = true;
  bool faultTolerant = false;
  bool audio = true;
  std::string audioChannels = "Master";
  double audioDelay = 0;   // milliseconds
  int audioBitrate = 384;  // kbit/s
  std::string newFileEvery = "None";
  std::string aviCodec = "zAro Video Codec";
  std::string aviFormat = "AVI";
  int wmvBitrate = 800000;  // bit/s
  double wmvFps = 29.97;
  int wmvQuality = 90;
  std::string wmvCodec = "WMV1";
  std::string wmvAudioCodec = "WMA 9.2 - 64 kbps, 44 kHz, stereo CBR";
  int httpPort = 8080;
  bool httpLan = false;  // "WMV Streaming" also listens on the LAN, not only on this machine
  std::string ffmpegCodec = "MPEG-2";
  std::string ffmpegFormat = "Transport Stream (ts)";
  std::string ffmpegVideoQuality = "8M";
  std::string ffmpegAudioQuality = "384k";
  std::string zaroAviQuality = "HQ";

  bool operator==(const RecorderSettings&) const = default;
};

struct RecordingSettings {
  std::string folder;  // filled with the storage folder by the default settings
  std::string filenameFormat = "{0} - {1:dd MMMM yyyy - hh-mm-ss tt}";
  int memoryBuffer = 10;
  bool autoSetup = false;
  bool interlaced = true;
  std::vector<RecorderSettings> recorders;
  bool wavRecord = false;

  bool operator==(const RecordingSettings&) const = default;
};

// One External output. A new element and an element read from a document
// start from these values.
struct ExternalOutput {
  bool videoStreaming = false;  // shown as the virtual camera "Brivane Video %1"
  bool renderer = false;        // sent to a DeckLink / UltraStudio port
  bool useStreaming = true;
  bool useDisplay = true;
  std::string frameRate = defaultFrameRate();
  std::string size = "1280x720";
  std::string device = "None";
  std::string port = "Default";
  std::string audioDevice = "None";
  std::string audioChannels = "Output";
  std::string alpha = "None";  // "None", "Premultiplied", "Straight" or "Internal Key"
  double audioDelay = 0;       // milliseconds
  bool udp = false;            // also MPEG-TS over UDP to this machine
  int blackLevel = 0;
  int whiteLevel = 255;

  bool operator==(const ExternalOutput&) const = default;
};

// The number of External outputs a new settings record holds.
inline constexpr int kExternalOutputs = 4;

struct ExternalSettings {
  std::vector<ExternalOutput> outputs = std::vector<ExternalOutput>(kExternalOutputs);
  int audioRev = 0;  // migration marker of the audio-channel names

  bool operator==(const ExternalSettings&) const = default;
};

struct ZiredAvazozSettings {
  std::string format = "MP4";
  std::string quality = "HQ";
  std::string codec = "zAro Video Codec";
  double videoBitrate = 8;  // Mbit/s
  std::string profile = "H264Baseline";
  bool hwEncoder = true;
  bool faultTolerant = false;
  int audioBitrate = 384;  // kbit/s
  std::string audio = "Input";
  std::string newFileEvery = "None";
  bool recordNdiMov = true;
  std::vector<std::string> selected;  // inputs chosen for recording
  std::string folder;                 // filled with the storage folder by the default settings
  std::string ffmpegCodec = "MPEG-2";
  std::string ffmpegFormat = "Transport Stream (ts)";
  std::string ffmpegVideoQuality = "8M";
  std::string ffmpegAudioQuality = "384k";
  bool wavRecord = false;
  bool recordBuses = true;
  bool exportTimeline = true;

  bool operator==(const ZiredAvazozSettings&) const = default;
};

void to_json(json& j, const RecorderSettings& r);
void from_json(const json& j, RecorderSettings& r);
void to_json(json& j, const RecordingSettings& r);
void from_json(const json& j, RecordingSettings& r);
void to_json(json& j, const ExternalOutput& r);
void from_json(const json& j, ExternalOutput& r);
void to_json(json& j, const ExternalSettings& r);
void from_json(const json& j, ExternalSettings& r);
void to_json(json& j, const ZiredAvazozSettings& r);
void from_json(const json& j, ZiredAvazozSettings& r);

}  // namespace brv
