// The audio, audioOutputs, web and tally sections of the application
// settings: mixer behaviour and defaults for new inputs, the playback devices
// of master, headphones and buses, the web controller, TCP API and call
// service access, and tally lights.
#pragma once

#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

// Voice shortcuts; stored only (no speech recognition is built in).
struct VoiceSettings {
  bool enabled = false;
  std::string source =
      "SystemMicrophone";  // "SystemMicrophone", "Master", "Headphones", "BusA".."BusG"
  double confidence = 90;  // percent

  bool operator==(const VoiceSettings&) const = default;
};

struct AudioSettings {
  bool autoMix = true;  // default Auto Mix of new inputs
  bool showMasterMeter = true;
  bool showMeterNextToInputs = true;
  bool hideMixersByCategory = false;
  bool disableScroll = false;
  bool ftbIncludesAudio = true;
  bool notificationSounds = false;
  double defaultDelay = 0;           // milliseconds, for new inputs
  std::string gapHandling = "Drop";  // "Drop" or "Resample"
  bool soloPfl = false;
  bool metersPreFader = false;
  VoiceSettings voice;
  int sampleRate = 48000;                             // stored only: the mixer runs at 48 kHz
  std::string bitRate = "16 Bit PCM";                 // or "32 Bit Float"
  std::string recordingAudio = "Brivane Audio";       // stored only
  std::string format = "48000 Hz 16 Bit 2 Channels";  // stored only

  bool operator==(const AudioSettings&) const = default;
};

// One playback output of the mixer.
struct AudioOut {
  // "default" is the system's default device, "None" no device, "Enabled" an
  // active bus without a device (internal routing only).
  std::string device = "None";
  std::string channels = "1 + 2";  // "%1 + %2": first and second device channel
  bool virtualDevice = false;      // also offered as the microphone "Brivane %1"
  std::string virtualCable;

  bool operator==(const AudioOut&) const = default;
};

// The playback outputs of buses A to G, written as an object with the keys
// "A" to "G". Each bus is read over its current value, letter by letter.
struct AudioBusOutputs {
  AudioOut A;
  AudioOut B;
  AudioOut C;
  AudioOut D;
  AudioOut E;
  AudioOut F;
  AudioOut G;

  // The output of bus `letter` ('A' to 'G'; any other letter gives A's).
  const AudioOut& bus(char letter) const {
    switch (letter) {
      case 'B':
        return B;
      case 'C':
        return C;
      case 'D':
        return D;
      case 'E':
        return E;
      case 'F':
        return F;
      case 'G':
        return G;
      default:
        return A;
    }
  }

  bool operator==(const AudioBusOutputs&) const = default;
};

// A playback output on the given device with the other members' defaults.
inline AudioOut audioOutOn(const char* device) {
  AudioOut out;
  out.device = device;
  return out;
}

struct AudioOutputsSettings {
  AudioOut master = audioOutOn("default");
  AudioOut headphones = audioOutOn("default");
  AudioBusOutputs buses;
  std::string defaultBus = "Master";  // "Master" or a bus letter "A" to "G"
  bool showAllBusButtons = false;
  bool virtualInputs = true;  // offer "Brivane Audio In 1-8" to other applications

  bool operator==(const AudioOutputsSettings&) const = default;
};

// The built-in base address of the call rendezvous server, the default of
// the web settings' callServer.
inline constexpr const char* kDefaultCallServer = "https://call.brivane.app";

struct WebSettings {
  bool enabled = true;
  int port = 8088;
  int callPort = 8089;
  bool telestrator = false;
  std::string telestratorSource = "Output 2";
  std::string telestratorQuality = "H264 2mbps";
  bool telestratorHw = true;  // stored only
  std::string username = "admin";
  std::string password;  // secret; empty = no password
  std::vector<std::string> allowWithoutLogin;
  bool allowLocal = true;
  bool enhancedSecurity = true;
  bool lanOnly = true;
  bool tcpEnabled = true;
  bool tcpLanOnly = true;
  int tcpPort = 8099;
  // Connections the TCP API keeps open at once; further ones are refused.
  int tcpMaxConnections = 256;
  bool callCloud = true;
  std::string callServer = kDefaultCallServer;
  std::string callId;
  std::string callToken;  // secret
  std::string callAddress;
  // The folders remote callers (TCP, HTTP, OSC) open files in: absolute
  // folders, or the words "Documents", "Videos", "Pictures", "Music" and
  // "Recordings" for the user's folders and the recording folder.
  std::vector<std::string> remoteFolders = {"Documents"};
  // The further folders the media files of their new inputs may lie in.
  std::vector<std::string> remoteMediaFolders = {"Videos", "Pictures", "Music", "Recordings"};
  // Addresses of this machine ("localhost:3000") that their pages, streams
  // and data sources may name; the application's own ports never.
  std::vector<std::string> localAddresses;
  // The free space, in MB, that remote callers' writes (presets, bundles,
  // exports, snapshots) leave on the disk they write to, so the operator's
  // recordings always have room; a write that would leave less is refused.
  int remoteFreeSpaceMB = 1024;

  bool operator==(const WebSettings&) const = default;
};

// Pins of one Arduino tally light.
struct ArduinoTally {
  int tally = 0;
  int preview = 0;
  int active = 0;

  bool operator==(const ArduinoTally&) const = default;
};

struct TallySettings {
  bool radioFar = false;  // stored only
  std::vector<ArduinoTally> arduino;

  bool operator==(const TallySettings&) const = default;
};

void to_json(json& j, const VoiceSettings& r);
void from_json(const json& j, VoiceSettings& r);
void to_json(json& j, const AudioSettings& r);
void from_json(const json& j, AudioSettings& r);
void to_json(json& j, const AudioOut& r);
void from_json(const json& j, AudioOut& r);
void to_json(json& j, const AudioBusOutputs& r);
void from_json(const json& j, AudioBusOutputs& r);
void to_json(json& j, const AudioOutputsSettings& r);
void from_json(const json& j, AudioOutputsSettings& r);
void to_json(json& j, const WebSettings& r);
void from_json(const json& j, WebSettings& r);
void to_json(json& j, const ArduinoTally& r);
void from_json(const json& j, ArduinoTally& r);
void to_json(json& j, const TallySettings& r);
void from_json(const json& j, TallySettings& r);

}  // namespace brv
