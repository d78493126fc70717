// The operations of other engine families that switching runs at the start
// and the end of a switch: playback (play, pause, restart, item selection),
// input triggers, stinger inputs and the preview overlays. Each family
// installs its operation at start-up; an empty slot means the family is not
// present and the step is skipped (a stinger then falls back to a fade).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/switching/switching_types.h"

namespace brv {

class Engine;

namespace switching {

struct Automation {
  std::function<void(Engine&, const std::string& key)> play;
  std::function<void(Engine&, const std::string& key)> pause;
  std::function<void(Engine&, const std::string& key)> restart;
  std::function<void(Engine&, const std::string& key, int index)> selectIndex;
  // Runs the input's triggers for `event` ("OnTransitionIn", ...).
  std::function<void(Engine&, const std::string& key, const std::string& event)> fireTrigger;
  // Fills the stinger fields of a new run for its stinger effect and starts
  // the stinger inputs; false when the slot has no usable stinger input.
  std::function<bool(Engine&, RunningTransition& run)> setUpStinger;
  // Stops the stinger inputs of a completed run at their start.
  std::function<void(Engine&, const RunningTransition& run)> releaseStinger;
  // The input keys shown over the Preview by the overlay channels, in
  // channel order (empty texts for channels showing none).
  std::function<std::vector<std::string>(const Engine&)> previewOverlays;
};

// The process-wide slots.
Automation& automation();

}  // namespace switching
}  // namespace brv
