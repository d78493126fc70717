// The status alerts: the conditions an operator must not miss during a show
// (faded to black, quiet program sound, a machine that cannot keep up,
// nothing recording), condensed once per frame into one alert text or none.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brv {

struct AppSettings;

// What one frame's alert decision reads.
struct AlertFacts {
  double masterLeft = 0;   // linear
  double masterRight = 0;  // linear
  bool fadeToBlack = false;
  bool recording = false;
  double renderMs = 0;   // drawing time of the last frame
  double cpuSystem = 0;  // machine load, %
  double fps = 0;
};

// The alert state with its timers and listeners. The application keeps one
// (`statusAlerts()`); tests build their own.
class AlertMonitor {
 public:
  using Listener = std::function<void(const std::string&)>;

  // Decides the alert for the frame at engine time `now` (ms); on a change
  // stores it, beeps for a new alert when the settings ask for sounds, and
  // calls every listener in the order they were added.
  void update(const AlertFacts& facts, const AppSettings& settings, double now);
  const std::string& current() const { return current_; }
  // Listeners stay until the program ends.
  void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  // The system beep, installed by the user interface; none: silent.
  void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

 private:
  std::string current_;
  std::vector<Listener> listeners_;
  std::function<void()> beep_;
  double lowSince_ = 0;
  double overloadSince_ = 0;
};

// The process-wide alert state.
AlertMonitor& statusAlerts();
// A copy of the current alert text ("" for none).
std::string currentAlert();
void onAlertChanged(AlertMonitor::Listener listener);
// Offers the current alert to the test harness as the operation "alert".
void addAlertTestOperation();

}  // namespace brv
