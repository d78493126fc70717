// The senders a network output controller wants: one per output slot with
// the protocol switched on, the master and bus audio, and the cameras.
#pragma once

#include <string>
#include <vector>

namespace brv {
struct AppSettings;
struct ProductionState;
}  // namespace brv

namespace brv::netout {

enum class Proto : int { Ndi = 0, Omt = 1, Syphon = 2 };

struct SenderPlan {
  std::string id;       // "out0".."out7", "bus:M", "bus:A".., "cam:<key>"
  std::string name;     // what receivers see
  std::string audio;    // tap source; empty: no sound
  std::string quality;  // OMT quality text
  float gain = 1.0f;
  bool video = true;
  int slot = -1;
  std::string input;  // camera senders
};

// A running sender is replaced exactly when this changes.
std::string planKey(const SenderPlan& plan);
// In order: slots, master audio, buses A to G, cameras.
std::vector<SenderPlan> wantedPlans(Proto proto, const AppSettings& settings, const ProductionState& production);
// Channels a sender asks of an audio tap of this source.
int tapChannels(const std::string& source);

}  // namespace brv::netout
