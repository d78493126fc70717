// The sound snapshot: everything the mixer thread needs to mix one block,
// built on the GUI thread from the production, the settings and the live
// sources, and handed over as a shared pointer to const. Never changed after
// it is posted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/audio_strip.h"
#include "state/production_records.h"

namespace brv {

class AudioPlugin;
class AudioRing;
struct StripMeters;

// One input's strip.
struct StripConfig {
  std::string key;
  std::shared_ptr<AudioRing> ring;
  StripSettings settings;  // a copy of the input's mixer strip
  bool onAir = false;      // on the program, or an audio-only input
  bool live = false;       // the source is live
  std::shared_ptr<StripMeters> meters;
  std::vector<std::shared_ptr<AudioPlugin>> plugins;  // in slot order
};

// The master or one of buses A to G.
struct BusConfig {
  BusFx fx;
  double volume = 100.0;
  bool muted = false;
  bool solo = false;
  bool sendToMaster = false;
  bool active = false;
  int testTone = 0;  // test-signal kind, 0 off
  double delayMs = 0.0;
  std::shared_ptr<StripMeters> meters;
  std::vector<std::shared_ptr<AudioPlugin>> plugins;  // in slot order
};

struct MixConfig {
  std::vector<StripConfig> strips;  // inputs with sound, in list order
  BusConfig master;
  std::array<BusConfig, kBusCount> buses;  // A to G
  double headphonesVolume = 100.0;
  double fadeGain = 1.0;  // 1 - the fade-to-black level when the fade takes the sound
  bool headphonesMuted = false;
  int headphonesTone = 0;
  bool soloPfl = false;
  std::uint64_t version = 0;  // 1 for the first snapshot, then one more each time
};

// Meter names of the master, bus A to G and the headphones.
inline constexpr const char* kMasterMeters = "master";
inline constexpr const char* kHeadphonesMeters = "headphones";
std::string busMetersName(char letter);  // "Bus" + letter

}  // namespace brv
