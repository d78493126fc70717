// The overlay channels: sixteen channels over the main program, each showing
// at most one input that comes in and goes out with the channel's effect and
// duration and can take itself out after a set time (channels 8 to 15 carry
// the stinger settings and are reached only by index). The first eight also
// show an input over the Preview only. The channel inputs and phases live in
// the production; the timers and the preview overlays here.
//
// GUI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/switching/frame_steps.h"

namespace brv {

class Engine;
class Store;
class Switcher;
class TimeBase;

namespace switching {

// The run-time clock of one channel, engine milliseconds.
struct OverlayTimer {
  double start = 0;     // the current phase's progress counts from here
  double duration = 0;  // length of the current "in" or "out"
  double onSince = 0;   // when the channel reached "on"; 0 while it has not
  bool active = false;

  bool operator==(const OverlayTimer&) const = default;
};

class OverlayChannels {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kPreviewChannels = 8;

  OverlayChannels(Engine& engine, Store& store, const TimeBase& time, Switcher& switcher);

  // Brings the input onto the channel with the channel's "in".
  void in(int channel, const std::string& key);
  // Removes the channel's input at once.
  void off(int channel);
  // Takes the channel's input out with the channel's transition.
  void out(int channel);
  // Out when that input is in or coming in, else in.
  void toggle(int channel, const std::string& key);
  // Out when the channel shows an input, else brings back its last input.
  void last(int channel);
  // Takes channels 0 to 7 out.
  void allOff();
  // Toggles the input as the channel's preview overlay (channels 0 to 7).
  void preview(int channel, const std::string& key);

  // Moves the "in" and "out" phases and the auto-off times to `now`.
  FrameStepResult step(double now);
  // Forgets every timer and the preview overlays (a production replaced).
  void forget();

  const OverlayTimer& timer(int channel) const { return timers_[static_cast<std::size_t>(channel)]; }
  // The preview overlay keys of channels 0 to 7, empty where none.
  std::vector<std::string> previewOverlays() const {
    return {previews_.begin(), previews_.end()};
  }

 private:
  bool valid(int channel) const { return channel >= 0 && channel < kChannels; }
  OverlayTimer& timerOf(int channel) { return timers_[static_cast<std::size_t>(channel)]; }

  Engine& engine_;
  Store& store_;
  const TimeBase& time_;
  Switcher& switcher_;
  std::array<OverlayTimer, kChannels> timers_{};
  std::array<std::string, kPreviewChannels> previews_{};
};

}  // namespace switching
}  // namespace brv
