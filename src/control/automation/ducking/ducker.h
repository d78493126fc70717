// Audio Ducking: target inputs (music) are lowered while trigger inputs
// (microphones) carry sound, through the audio engine's automation gain on
// top of the faders; no fader moves. The rules live in the production under
// "ducking". Every 20 ms step ramps each rule's gain linearly in dB (attack
// down, release up, after a hold), merges the rules per target (deepest
// wins) and sets only the gains that changed. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "control/automation/automation_common.h"

namespace brv::automation {

// At most this many rules are run; the rest are kept and shown as not run.
inline constexpr int kMaxDuckRules = 64;

struct DuckRule {
  std::string id;
  std::string name = "Voice over music";
  std::vector<std::string> triggers;
  std::vector<std::string> targets;
  double threshold = -35.0;  // dBFS
  double depth = -15.0;      // dB, its magnitude counts
  double attack = 50.0;      // ms for the full depth
  double hold = 500.0;       // ms
  double release = 800.0;    // ms for the full depth
  bool enabled = true;
};

struct DuckState {
  double triggerLevel = -120.0;
  double gainReduction = 0.0;  // dB, 0 or negative
  double holdUntil = -1.0;
  bool ducking = false;
};

// The saved document and its lenient reader (NaN takes the default, other
// numbers are bounded to the window's ranges, empty ids get new ones).
nlohmann::json duckingToJson(bool active, const std::vector<DuckRule>& rules);
void duckingFromJson(const nlohmann::json& j, bool& active, std::vector<DuckRule>& rules);

class Ducker : public QObject {
 public:
  static Ducker& instance();

  bool active = false;
  std::vector<DuckRule> rules;
  std::map<std::string, DuckState> states;
  std::map<std::string, float> appliedGains;
  int generation = 0;
  int viewers = 0;
  QTimer timer;
  nlohmann::json savedBlob;
  double lastTick = 0.0;

  void load();
  void sync();
  void save();
  // False when it was so already: nothing changes then.
  bool setActive(bool on);
  void updateTimer();
  void tick();
  bool ticking() const { return ticking_; }
  // Tests step the engine by hand: the timer is never started.
  void setManualTicks(bool manual) { manualTicks_ = manual; }

 private:
  Ducker();
  void setGain(const std::string& key, float gain);
  void releaseAll();

  bool manualTicks_ = false;
  bool ticking_ = false;
  std::vector<std::pair<const std::string*, double>> merged_;
  std::size_t sweptRules_ = 0;
  InputKeySet inputKeys_;
};

// "<trigger titles>  →  <target titles>".
QString ruleSummary(const DuckRule& rule);
// Titles joined by ", "; "(missing)" for unknown keys, "(none)" when empty.
QString inputTitles(const std::vector<std::string>& keys);

// The status document of the automation web page.
nlohmann::json duckingStatus();

}  // namespace brv::automation
