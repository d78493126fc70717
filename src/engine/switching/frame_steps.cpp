/*
 * Moves transitions, fade to black and volume fades to where they stand at the given time.
 * Positions come from the start time and duration, not from added increments, so a late frame does
 * not lengthen a fade. Each step reports whether it moved anything, and finished ramps are ended
 * in the same call.
 */
#include "engine/switching/frame_steps.h"

#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/switching/switcher.h"
#include "engine/switching/fade_volume.h"

namespace brv {

namespace {

// Progress at `now` of something that started at `start` and lasts
// `duration` ms, from 0 to 1.
double progress(double now, double start, double duration) {
  return std::clamp((now - start) / std::max(duration, 1.0), 0.0, 1.0);
}

double roundToHundredths(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

switching::FrameStepResult Switcher::stepTransitions(double now) {
  switching::FrameStepResult result;
  // Completing a run can start others through triggers: walk a snapshot.
  const std::map<std::string, RunningTransition> snapshot = transitions_;
  for (const auto& [mix, seen] : snapshot) {
    if (seen.manual) continue;
    // Looked up again because completing an earlier run in this walk may have removed or changed
    // this one.
    const auto live = transitions_.find(mix);
    if (live == transitions_.end()) continue;
    result.changed = true;
    if (live->second.manual) continue;
    const double position = progress(now, live->second.start, live->second.duration);
    live->second.position = position;
    if (mix == kMainMix) store_.production.transitionProgress = position;
    if (position >= 1) finishTransition(mix, live->second);
  }
  return result;
}

switching::FrameStepResult Switcher::stepFadeToBlack(double now) {
  FadeToBlackRamp& ramp = fadeToBlackRamp_;
  if (!ramp.active) return {};
  const double p = progress(now, ramp.start, ramp.duration);
  // Starting at 0.4 towards 0, half the time gives 0.2.
  store_.production.fadeLevel = ramp.from + (ramp.to - ramp.from) * p;
  if (p >= 1) ramp.active = false;
  return {true, true};
}

switching::FrameStepResult Switcher::stepAudioFades(double now) {
  if (fades_.empty()) return {};
  ProductionState& production = store_.production;
  std::vector<VolumeFade> kept;
  for (const VolumeFade& fade : fades_) {
    // Left unclamped to decide below whether the fade is over; the value uses the clamped ratio,
    // so the last step lands on the target.
    const double r = (now - fade.start) / fade.duration;
    const double value =
        roundToHundredths(fade.from + (fade.target - fade.from) * std::clamp(r, 0.0, 1.0));
    // The volume is located anew each frame, so a fade whose input is gone runs out without
    // writing.
    if (double* volume = switching::fadedVolume(production, fade.kind, fade.key)) *volume = value;
    if (r < 1) kept.push_back(fade);
  }
  fades_ = std::move(kept);
  return {true, true};
}

}  // namespace brv::switching
