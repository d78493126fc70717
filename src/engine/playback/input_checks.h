// The per-frame input checks: the events nothing announces (a playing clip
// passing a time, a title countdown passing a time or ending, an input's
// sound rising through a level) found by comparing each frame with the
// previous one. Each crossing fires its triggers once.
//
// GUI thread only, inside the frame loop.
#pragma once

#include <map>
#include <set>
#include <string>

namespace brv {

class Triggers;
struct InputState;

class InputChecks {
 public:
  explicit InputChecks(Triggers& triggers) : triggers_(triggers) {}

  // A "Running" input's "OnPlaybackTime" and "OnPlaybackRemaining"
  // triggers whose time the position reached since the previous check.
  void checkPlayback(const InputState& input);
  // The countdown of a title input at engine time `now` (ms):
  // "OnCountdownCompleted" once per run, the time events once per input,
  // event and value while the program runs.
  void checkCountdown(const InputState& input, double now);
  // The input's level (the larger meter, linear) rising through -6, -12
  // and -18 dB.
  void checkMeter(const InputState& input, double level);
  // Forgets the input's last playback position, so that its time triggers
  // fire again.
  void forgetPosition(const std::string& key) { lastPlaybackPosition_.erase(key); }

  // True when an input has a trigger of the meter events.
  static bool hasMeterTrigger(const InputState& input);

 private:
  Triggers& triggers_;
  std::map<std::string, double> lastPlaybackPosition_;
  std::set<std::string> countdownFired_;
  std::map<std::string, double> lastMeterDb_;
};

}  // namespace brv
