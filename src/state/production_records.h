// The production's audio mixer, playlists, streaming destinations and data
// sources: the records held under "audio", "playLists",
// "streamingDestinations" and "dataSources" of the production document.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "state/audio_strip.h"
#include "state/call_origin.h"
#include "state/json_map.h"

namespace brv {

// The letters of buses A to G, in mixer order.
inline constexpr std::string_view kBusLetters = "ABCDEFG";
inline constexpr int kBusCount = 7;

// Key of the master's entry in the mixer's effect map.
inline constexpr const char* kMasterEffectsKey = "master";

// Key of a bus's entry in the mixer's effect map: "bus:" and the bus letter.
// Every reader and writer of that map names buses through this function.
std::string busEffectsKey(char letter);

// The master bus or one of buses A to G.
struct BusState {
  double volume = 100.0;  // fader 0-100; gain is (volume / 100)^4
  bool muted = false;
  bool solo = false;
  bool sendToMaster = false;
  std::string name;
  double meterF1 = 0.0;  // run-time: left meter level
  double meterF2 = 0.0;  // run-time: right meter level
  bool collapsed = false;
  std::string colour;
  int testTone = 0;  // run-time: test-tone code, 0 = none
  double delayMs = 0.0;

  bool operator==(const BusState&) const = default;
};

// Processing of one mix point (the master or a bus).
struct FxSettings {
  double gainDb = 0.0;
  bool agc = false;
  EqSettings eq;
  CompressorSettings compressor;
  GateSettings gate;
  std::vector<PluginSlot> plugins;

  bool operator==(const FxSettings&) const = default;
};
using BusFx = FxSettings;

// The audio mixer ("audio" of the production).
struct MixerState {
  BusState master;
  std::array<BusState, kBusCount> buses;  // A to G
  double headphonesVolume = 100.0;
  bool showBuses = false;
  // "master" and busEffectsKey(letter) entries; the default production and
  // the normalising pass fill in all eight.
  std::map<std::string, FxSettings> fx;
  bool headphonesMuted = false;
  int headphonesTestTone = 0;  // run-time: test-tone code, 0 = none

  // The bus with the given letter, or null for a letter outside A to G.
  BusState* bus(char letter);
  const BusState* bus(char letter) const;

  bool operator==(const MixerState&) const = default;
};

struct PlayListItem {
  std::string input;
  double duration = 0.0;  // ms

  bool operator==(const PlayListItem&) const = default;
};

struct PlayList {
  std::string name = "Default";
  std::vector<PlayListItem> items;
  bool loop = false;
  bool beginFromSelected = false;
  bool clearOverlays = false;
  bool manual = false;
  std::string transition;
  double transitionDuration = 0.0;  // ms

  bool operator==(const PlayList&) const = default;
};

// One streaming destination as read from a document; the streaming defaults
// of a new production come from the streaming profiles.
struct StreamDestination {
  std::string destination = "None";
  std::string url;
  std::string key;
  std::string username;
  std::string password;
  // Where a preset keeps the key and the password in the credential store
  // (see app/preset_secrets.h); empty in the settings.
  std::string keyRef;
  std::string passwordRef;
  // An address that carries a pass phrase, key, token or stream id is shown
  // masked in `url` and kept whole here, a secret like the key
  // (state/address_secret.h); empty otherwise.
  std::string urlSecret;
  std::string urlSecretRef;
  std::string userAgent = "FMLE/3.0";
  bool useStream1Quality = true;
  std::string quality = "H264 720p 2.5mbps AAC 128kbps";
  std::string application = "FFMPEG";
  bool hwEncoder = true;

  bool operator==(const StreamDestination&) const = default;
};

struct DataTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  bool operator==(const DataTable&) const = default;
};

struct DataSource {
  DataSource();

  std::string id;
  std::string name;
  std::string type;
  std::string url;
  std::vector<DataTable> tables;
  int selectedTable;
  int selectedRow;
  bool autoNext;
  double autoNextSeconds;
  bool loop;
  double updateMs;
  bool paused;
  json options;
  // Who brought it in: one from a production a remote caller opened reads
  // only the files a remote caller may read.
  CallOrigin origin{};
  // The remote caller that chose where it loads from (its type and
  // address), by the name its turns are taken under; empty when the
  // operator did. What it loads of itself is that caller's account in the
  // way back, saved with the show.
  std::string addressBy;

  bool operator==(const DataSource&) const = default;
};

void to_json(json& j, const BusState& r);
void from_json(const json& j, BusState& r);
void to_json(json& j, const FxSettings& r);
void from_json(const json& j, FxSettings& r);
void to_json(json& j, const MixerState& r);
void from_json(const json& j, MixerState& r);
void to_json(json& j, const PlayListItem& r);
void from_json(const json& j, PlayListItem& r);
void to_json(json& j, const PlayList& r);
void from_json(const json& j, PlayList& r);
void to_json(json& j, const StreamDestination& r);
void from_json(const json& j, StreamDestination& r);
void to_json(json& j, const DataTable& r);
void from_json(const json& j, DataTable& r);
void to_json(json& j, const DataSource& r);
void from_json(const json& j, DataSource& r);

}  // namespace brv
