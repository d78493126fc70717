/*
 * Each check compares an input's present value with what earlier checks stored under its key, and
 * fires through Triggers the events whose threshold has been reached. Playback and meter remember
 * the last value, while the countdown remembers what has already fired. A fired call may change
 * the input, so whatever is needed later is copied before the first fire.
 */
#include "engine/playback/input_checks.h"

#include <cmath>

#include "engine/params.h"
#include "engine/playback/triggers.h"
#include "state/input_state.h"

namespace brv {

namespace {

Triggers::Filter valueIs(const std::string& value) {
  return [value](const std::string& v) { return v == value; };
}

constexpr char kMeterPrefix[] = "OnAudioMeter";
constexpr std::size_t kMeterPrefixLength = sizeof(kMeterPrefix) - 1;

}  // namespace

void InputChecks::checkPlayback(const InputState& input) {
  // Leaving here keeps the stored position, so a clip that pauses and resumes does not pass its
  // old times again.
  if (input.triggers.empty() || input.state != "Running") return;
  const auto last = lastPlaybackPosition_.find(input.key);
  // The -1 lies below time 0, so a trigger at 0 fires on the first check.
  const double previous = last == lastPlaybackPosition_.end() ? -1.0 : last->second;
  // The input is read before any trigger runs: a call may change it.
  const std::string key = input.key;
  const double position = input.position;
  const double duration = input.duration;
  const auto triggers = input.triggers;
  for (const InputTrigger& trigger : triggers) {
    const bool fromStart = trigger.trigger == "OnPlaybackTime";
    if (!fromStart && trigger.trigger != "OnPlaybackRemaining") continue;
    const double t = fromStart ? parseTime(trigger.value) : duration - parseTime(trigger.value);
    // Open below and closed above: with t = 1000, a step from 900 to 1040 fires, and the next
    // step, starting at 1040, does not.
    if (previous < t && position >= t) triggers_.fire(key, trigger.trigger, valueIs(trigger.value));
  }
  lastPlaybackPosition_[key] = position;
}

void InputChecks::checkCountdown(const InputState& input, double now) {
  if (!input.gt) return;
  const Countdown& countdown = input.gt->countdown;
  if (!countdown.running || countdown.paused) {
    // Re-arms only the completion, stored under the bare key; the time events have longer entries,
    // which stay.
    countdownFired_.erase(input.key);
    return;
  }
  const std::string key = input.key;
  const Countdown c = countdown;
  const auto triggers = input.triggers;
  // Time counted before the current stretch plus the stretch itself: elapsed 2000, started at
  // 10000 and now 10500 give 2500.
  const double counted = c.elapsed + (now - c.startedAt);
  if (!c.reverse && counted >= c.duration && !countdownFired_.count(key)) {
    countdownFired_.insert(key);
    triggers_.fire(key, "OnCountdownCompleted");
  }
  for (const InputTrigger& trigger : triggers) {
    const bool fromStart = trigger.trigger == "OnCountdownTime";
    if (!fromStart && trigger.trigger != "OnCountdownRemaining") continue;
    // Remaining time becomes counted time: 10000 left of 60000 is reached at 50000.
    const double t = fromStart ? parseTime(trigger.value) : c.duration - parseTime(trigger.value);
    if (counted < t) continue;
    const std::string fired = key + "|" + trigger.trigger + "|" + trigger.value;
    if (countdownFired_.insert(fired).second) triggers_.fire(key, trigger.trigger, valueIs(trigger.value));
  }
}

bool InputChecks::hasMeterTrigger(const InputState& input) {
  for (const InputTrigger& trigger : input.triggers)
    if (trigger.trigger.compare(0, kMeterPrefixLength, kMeterPrefix) == 0) return true;
  return false;
}

void InputChecks::checkMeter(const InputState& input, double level) {
  if (!hasMeterTrigger(input)) return;
  // Level 0.5 gives about -6.02 dB. The floor keeps silence away from the logarithm of 0.
  const double db = level > 1e-9 ? 20.0 * std::log10(level) : -180.0;
  const std::string key = input.key;
  const auto last = lastMeterDb_.find(key);
  // With no earlier level, every threshold at or below the first one counts as risen through.
  const double previous = last == lastMeterDb_.end() ? -1e9 : last->second;
  lastMeterDb_[key] = db;
  // A level meant to be exactly at a threshold may come back a rounding
  // step below it from the logarithm; it still counts as reaching it.
  constexpr double kRounding = 1e-9;
  for (const int threshold : {6, 12, 18})
    if (previous < -threshold - kRounding && db >= -threshold - kRounding)
      triggers_.fire(key, "OnAudioMeterDB" + std::to_string(threshold));
}

}  // namespace brv
