// Where an input takes its picture and sound from, and the options that only
// some input types use. Every member of InputSource is optional.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"
#include "state/replay_source.h"

namespace brv {

// SRT connection of a Stream input.
struct SrtInputSettings {
  std::string hostname;  // empty: all interfaces (listener) or the local host
  int port = 5000;
  int latency = 200;     // ms
  int decoderDelay = 0;  // ms
  std::string streamId;
  std::string passphrase;  // empty: no encryption
  // Where a preset keeps the pass phrase in the credential store (see
  // app/preset_secrets.h); the pass phrase itself is never written there.
  std::string passphraseRef;
  int keyLength = 32;      // bytes
  std::string audioTrack = "All";
  bool hwDecoder = true;

  bool operator==(const SrtInputSettings&) const = default;
};

// Page size and options of a Web Browser input.
struct BrowserInputSettings {
  int width = 1920;
  int height = 1080;
  std::string css;
  std::string version = "V115";
  bool disableGpu = false;

  bool operator==(const BrowserInputSettings&) const = default;
};

// Settings of a Video Call input.
struct CallSource {
  std::string password;
  std::string audioSource = "Master";
  std::string videoSource = "Output 1";
  std::string guestName;
  // Where a preset keeps the two passwords in the credential store.
  std::string passwordRef;
  std::string connectPasswordRef;
  bool connected = false;  // live
  std::string tab = "Host a Call";
  std::string bandwidth = "Default 720p 1200 Kbps";
  bool p2p = false;
  bool advanced = false;
  bool debug = false;
  bool lowLatency = false;
  std::string connectPassword;
  std::string name;
  std::string returnResolution = "1280x720";
  int returnKbps = 1200;
  int returnFps = 30;
  std::string guestResolution = "1280x720";
  int guestKbps = 1500;
  int guestFps = 30;
  std::string connectId;

  bool operator==(const CallSource&) const = default;
};

struct InputSource {
  std::optional<std::string> path;
  std::optional<std::string> url;
  std::optional<std::string> colour;
  std::optional<std::string> colourMode;
  std::optional<std::string> deviceId;
  std::optional<std::string> deviceLabel;
  std::optional<std::string> audioDeviceId;
  std::optional<std::string> audioDeviceLabel;
  std::optional<std::string> resolution;
  std::optional<std::string> frameRate;
  std::optional<std::string> videoFormat;
  std::optional<std::string> desktopSourceId;
  std::optional<std::string> captureMethod;
  std::optional<std::string> streamType;
  std::optional<double> buffer;  // ms
  std::optional<bool> lowLatency;
  std::optional<bool> frameQueue;
  std::optional<SrtInputSettings> srt;
  std::optional<BrowserInputSettings> browser;
  std::optional<bool> alpha;
  std::optional<bool> interlaced;
  std::optional<double> delayFrames;
  std::optional<std::string> delaySource;
  std::optional<double> delaySeconds;
  std::optional<std::vector<std::string>> files;
  std::optional<std::string> virtualSet;
  std::optional<CallSource> call;
  std::optional<std::string> saveCodec;
  std::optional<bool> ndiLowBandwidth;
  std::optional<bool> ndiAudioOnly;
  std::optional<ReplaySource> replay;
  std::optional<std::string> omtQuality;
  std::optional<int> audioChannelOffset;
  std::optional<std::string> audioChannels;
  std::optional<bool> muteInHeadphones;
  std::optional<json> params;  // options that only one input type understands

  bool operator==(const InputSource&) const = default;
};

void to_json(json& j, const SrtInputSettings& r);
void from_json(const json& j, SrtInputSettings& r);
void to_json(json& j, const BrowserInputSettings& r);
void from_json(const json& j, BrowserInputSettings& r);
void to_json(json& j, const CallSource& r);
void from_json(const json& j, CallSource& r);
void to_json(json& j, const InputSource& r);
void from_json(const json& j, InputSource& r);

}  // namespace brv
