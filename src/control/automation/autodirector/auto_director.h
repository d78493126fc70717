// The Auto Director: every 20 ms it reads each microphone row's pre-fader
// level, decides with attack, release and hysteresis who is speaking, picks
// that person's camera (or the wide shot) and cuts or transitions the main
// mix to it, keeping a minimum shot, waiting for running transitions and
// staying away from inputs the operator put on air by hand. Its settings
// live in the production under "autodirector". GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "control/automation/automation_common.h"

class QPainter;
class QRect;

namespace brv::automation {

// At most this many rows are run; the rest are kept and shown as not run.
inline constexpr int kMaxAdRows = 64;

struct AdRow {
  std::string mic;
  std::string camera;
  double threshold = -40.0;  // dBFS
  int priority = 0;
  bool enabled = true;
};

struct AdConfig {
  bool active = false;
  std::vector<AdRow> rows;
  double minShot = 3.0;  // s
  double speechMs = 400.0;
  double releaseMs = 800.0;
  double hysteresis = 6.0;  // dB
  std::string wide;
  bool wideOnMultiple = true;
  double wideAfterSilence = 10.0;  // s; 0: never
  std::string mode = "Cut";
  double duration = 500.0;  // ms
  bool holdTransition = true;
  bool manualOverride = true;
};

struct AdLive {
  double level = -120.0;
  double aboveMs = 0.0;
  double belowMs = 0.0;
  bool speaking = false;
};

// The settings as saved, and read back leniently: wrong types keep the
// default, NaN takes the default, other numbers are clamped to the ranges
// the window offers.
nlohmann::json adConfigToJson(const AdConfig& config);
AdConfig adConfigFromJson(const nlohmann::json& j);

// How the Auto Director reaches the main mix; the module wires the
// switcher, tests a fake.
struct AdSwitch {
  std::function<void(const std::string& input)> cut;
  std::function<void(const std::string& effect, double ms, const std::string& input)> transition;
  std::function<bool()> transitionRuns;
};

class AutoDirector : public QObject {
 public:
  static AutoDirector& instance();

  AdConfig config;
  std::vector<AdLive> live;
  int revision = 0;
  int viewers = 0;
  std::string target;
  std::string pending;
  QString reason;
  QString status;
  double lastChange = -1e12;
  double lastSpeech = 0.0;
  double lastTick = 0.0;
  std::optional<std::string> lastProgram;
  int switches = 0;
  QTimer timer;
  nlohmann::json savedBlob;

  void load();
  void sync();
  void save();
  // False when it was so already: nothing changes then.
  bool setActive(bool on);
  void updateTimer();
  void tick();
  int onAirRow() const;
  std::string currentProgram() const;
  // True while the tick runs (timer started or, in tests, would be).
  bool ticking() const { return ticking_; }

  void setSwitch(AdSwitch sw) { switch_ = std::move(sw); }
  // Tests step the engine by hand: the timer is never started.
  void setManualTicks(bool manual) { manualTicks_ = manual; }

 private:
  AutoDirector();
  void startFresh();
  void switchTo(double now);
  void noteFailure(const QString& message, double now);

  AdSwitch switch_;
  bool manualTicks_ = false;
  bool ticking_ = false;
  QString lastFailure_;
  InputKeySet inputKeys_;
  double lastFailureLog_ = -1e12;
};

// The status document of the automation web page.
nlohmann::json autoDirectorStatus();

// The "AUTO" badge on the Output monitor while the Auto Director is on.
void paintAdBadge(QPainter& painter, const QRect& picture, bool isOutput);

}  // namespace brv::automation
