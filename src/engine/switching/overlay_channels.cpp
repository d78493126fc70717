// Overlay channel phases: "off", "in" (coming in), "on" and "out" (going
// out), with the input automation and the "OnOverlayIn"/"OnOverlayOut"
// triggers at the ends.
#include "engine/switching/overlay_channels.h"

#include <algorithm>

#include "app/gui_thread.h"
#include "app/store.h"
#include "engine/engine_clock.h"
#include "engine/switching/automation.h"
#include "engine/switching/switcher.h"

namespace brv::switching {

namespace {

// A negative channel turns into a huge index and fails the size test, so it gives null like one
// past the end.
OverlayState* stateOf(ProductionState& p, int channel) {
  const auto i = static_cast<std::size_t>(channel);
  return i < p.overlays.size() ? &p.overlays[i] : nullptr;
}

const OverlaySettings* settingsOf(const ProductionState& p, int channel) {
  const auto i = static_cast<std::size_t>(channel);
  return i < p.overlaySettings.size() ? &p.overlaySettings[i] : nullptr;
}

}  // namespace

OverlayChannels::OverlayChannels(Engine& engine, Store& store, const TimeBase& time,
                                 Switcher& switcher)
    : engine_(engine), store_(store), time_(time), switcher_(switcher) {}

void OverlayChannels::in(int channel, const std::string& key) {
  BRV_GUI_THREAD_ONLY();
  if (!valid(channel) || !stateOf(store_.production, channel)) return;
  {
    const OverlayState& now = *stateOf(store_.production, channel);
    // A different input still showing leaves completely first, with its pause and "OnOverlayOut"
    // trigger, before the new one takes the channel. The same input stays and only starts its ramp
    // again.
    if (now.input && *now.input != key && now.phase != "off") off(channel);
  }
  const OverlaySettings* settings = settingsOf(store_.production, channel);
  // A cut, absent settings or a negative duration give 0, which puts the channel straight to "on"
  // below.
  const double d =
      !settings || settings->effect == "Cut" ? 0.0 : std::max(settings->effectDuration, 0.0);
  store_.update(
      [&](ProductionState& p) {
        OverlayState& s = *stateOf(p, channel);
        s.input = key;
        // Kept when the channel goes off, so that last() can bring the input back.
        s.lastInput = key;
        s.phase = d > 0 ? "in" : "on";
        s.progress = d > 0 ? 0 : 1;
      },
      false);
  const double now = time_.now();
  // The third value is the time the channel became fully on. It stays 0 during a ramp until step()
  // sets it; a cut counts from now.
  timerOf(channel) = {now, d, d > 0 ? 0.0 : now, true};

  const Automation& hooks = automation();
  if (const InputState* input = std::as_const(store_).input(key)) {
    if (input->autoRestart && hooks.restart) hooks.restart(engine_, key);
    // The input is looked up again after each operation, since a restart may have changed its
    // state or the production: one that restart left "Running" is not played a second time.
    if (const InputState* current = std::as_const(store_).input(key);
        current && current->autoPlay && current->state != "Running" && hooks.play)
      hooks.play(engine_, key);
    if (const InputState* current = std::as_const(store_).input(key); current && current->gt)
      store_.updateInput(key, [](InputState& in) {
        if (in.gt) in.gt->animating = true;
      }, false);
    if (hooks.fireTrigger) hooks.fireTrigger(engine_, key, "OnOverlayIn");
  }
  switcher_.computeTally();
}

void OverlayChannels::off(int channel) {
  BRV_GUI_THREAD_ONLY();
  if (!valid(channel)) return;
  const OverlayState* state = stateOf(store_.production, channel);
  if (!state || !state->input) return;
  // A copy, because the update below resets the text it is read from.
  const std::string key = *state->input;
  store_.update(
      [&](ProductionState& p) {
        OverlayState& s = *stateOf(p, channel);
        s.phase = "off";
        s.progress = 0;
        s.input.reset();
      },
      false);
  timerOf(channel) = {};

  const Automation& hooks = automation();
  if (const InputState* input = std::as_const(store_).input(key)) {
    if (input->autoPause) {
      // Computed here, after the channel was cleared, so the test below asks whether the input is
      // still on program elsewhere; if so, it keeps playing.
      switcher_.computeTally();
      const InputState* now = std::as_const(store_).input(key);
      // A virtual input is on air when its origin is.
      const std::string tested =
          now && !now->virtualOf.empty() && std::as_const(store_).input(now->virtualOf)
              ? now->virtualOf
              : key;
      if (!switcher_.programTally().count(tested) && hooks.pause)
        hooks.pause(engine_, key);
    }
    if (const InputState* current = std::as_const(store_).input(key); current && current->gt)
      store_.updateInput(key, [](InputState& in) {
        if (in.gt) in.gt->animating = false;
      }, false);
  }
  // Fired even when the input no longer exists, unlike the automation above.
  if (hooks.fireTrigger) hooks.fireTrigger(engine_, key, "OnOverlayOut");
  switcher_.computeTally();
}

void OverlayChannels::out(int channel) {
  BRV_GUI_THREAD_ONLY();
  if (!valid(channel)) return;
  const OverlayState* state = stateOf(store_.production, channel);
  if (!state || state->phase == "off" || state->phase == "out") return;
  const OverlaySettings* settings = settingsOf(store_.production, channel);
  // Written as a negated comparison so that a duration that is not a number also ends in an
  // immediate off.
  if (!settings || settings->effect == "Cut" || !(settings->effectDuration > 0)) {
    off(channel);
    return;
  }
  // How much of the overlay is showing: the progress reached while coming in, otherwise all of it.
  const double v = state->phase == "in" ? state->progress : 1.0;
  const double length = settings->effectDuration;
  store_.update(
      [&](ProductionState& p) {
        OverlayState& s = *stateOf(p, channel);
        s.phase = "out";
        s.progress = 1 - v;
      },
      false);
  // The start is dated back so that going out begins at the amount showing. With a length of 1000
  // ms and an overlay 0.3 in, progress starts at 0.7, the start lies 700 ms in the past and 300 ms
  // remain.
  timerOf(channel) = {time_.now() - (1 - v) * length, length, 0, true};
}

void OverlayChannels::toggle(int channel, const std::string& key) {
  if (!valid(channel)) return;
  const OverlayState* state = stateOf(store_.production, channel);
  // Only the same input coming in or fully on is taken out; one already going out is brought in
  // again.
  if (state && state->input && *state->input == key &&
      (state->phase == "in" || state->phase == "on"))
    out(channel);
  else
    in(channel, key);
}

void OverlayChannels::last(int channel) {
  if (!valid(channel)) return;
  const OverlayState* state = stateOf(store_.production, channel);
  if (!state) return;
  if (state->input) {
    if (state->phase != "off") out(channel);
    return;
  }
  // Passed as a copy, since in() overwrites the stored text while still using its key.
  if (state->lastInput) in(channel, std::string(*state->lastInput));
}

void OverlayChannels::allOff() {
  for (int channel = 0; channel < kPreviewChannels; ++channel) out(channel);
}

void OverlayChannels::preview(int channel, const std::string& key) {
  BRV_GUI_THREAD_ONLY();
  if (channel < 0 || channel >= kPreviewChannels) return;
  std::string& shown = previews_[static_cast<std::size_t>(channel)];
  // Asking for the key already shown clears the preview, so the same call switches it on and off.
  shown = shown == key ? std::string() : key;
  store_.touch();
}

FrameStepResult OverlayChannels::step(double now) {
  FrameStepResult result;
  for (int channel = 0; channel < kChannels; ++channel) {
    OverlayTimer& timer = timerOf(channel);
    if (!timer.active) continue;
    OverlayState* state = stateOf(store_.production, channel);
    if (!state || state->phase == "off") continue;
    if (state->phase == "in" || state->phase == "out") {
      const double p = timer.duration > 0 ? (now - timer.start) / timer.duration : 1.0;
      // A ramp in progress only moves here; one with no duration or past its end falls through to
      // the completion below.
      if (timer.duration > 0 && p < 1) {
        state->progress = std::max(p, 0.0);
        result.changed = true;
        continue;
      }
      state->progress = 1;
      result.changed = true;
      if (state->phase == "out") {
        // off() resets the phase and the timer, so nothing further may be done with this channel
        // in this frame.
        off(channel);
        continue;
      }
      state->phase = "on";
      // The auto-off time counts from the end of the ramp, not from the call to in().
      timer.onSince = now;
    }
    // "on": the auto-off time.
    const OverlaySettings* settings = settingsOf(store_.production, channel);
    // Without a positive duration the overlay stays until it is taken off.
    if (!settings || !(settings->duration > 0)) continue;
    // A duration in frames is converted at the current rate: 50 frames at 25 fps are 2000 ms.
    const double limit = settings->durationFrames
                             ? settings->duration * 1000.0 / std::max(time_.fps(), 1.0)
                             : settings->duration;
    if (timer.onSince > 0 && now - timer.onSince >= limit) out(channel);
  }
  return result;
}

// Clears only the timers and preview keys, not the phases in the production; step() then skips
// each channel until in() or out() sets its timer again.
void OverlayChannels::forget() {
  timers_.fill({});
  previews_.fill({});
}

}  // namespace brv::switching
