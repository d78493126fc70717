#include "engine/switching/frame_steps.h"

#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/switching/fade_volume.h"

namespace brv::switching {

namespace {

// Progress at `now` of something that started at `start` and lasts
// `duration` ms, from 0 to 1.
double progress(double now, double start, double duration) {
  return std::clamp((now - start) / std::max(duration, 1.0), 0.0, 1.0);
}

double roundToHundredths(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

FrameStepResult stepTransitions(Engine& engine, double now) {
  FrameStepResult result;
  // Completing a run can start others through triggers: walk a snapshot.
  const std::map<std::string, Engine::RunningTransition> snapshot = engine.runs;
  for (const auto& [mix, seen] : snapshot) {
    if (seen.manual) continue;
    const auto live = engine.runs.find(mix);
    if (live == engine.runs.end()) continue;
    result.changed = true;
    if (live->second.manual) continue;
    const double position = progress(now, live->second.start, live->second.duration);
    live->second.position = position;
    if (mix == kMainMix) Store::get().production.transitionProgress = position;
    if (position >= 1) engine.finishRun(mix, live->second);
  }
  return result;
}

FrameStepResult stepFadeToBlack(Engine& engine, double now) {
  Engine::FadeToBlackRamp& ramp = engine.fadeToBlackRamp;
  if (!ramp.active) return {};
  const double p = progress(now, ramp.start, ramp.duration);
  Store::get().production.fadeLevel = ramp.from + (ramp.to - ramp.from) * p;
  if (p >= 1) ramp.active = false;
  return {true, true};
}

FrameStepResult stepAudioFades(Engine& engine, double now) {
  if (engine.fades.empty()) return {};
  ProductionState& production = Store::get().production;
  std::vector<Engine::VolumeFade> kept;
  for (const Engine::VolumeFade& fade : engine.fades) {
    const double r = (now - fade.start) / fade.duration;
    const double value =
        roundToHundredths(fade.from + (fade.target - fade.from) * std::clamp(r, 0.0, 1.0));
    if (double* volume = fadedVolume(production, fade.kind, fade.key)) *volume = value;
    if (r < 1) kept.push_back(fade);
  }
  engine.fades = std::move(kept);
  return {true, true};
}

}  // namespace brv::switching
