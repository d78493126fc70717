// What the switcher's per-frame steps report to the frame loop.
#pragma once

namespace brv {


namespace switching {

// What a step moved in one frame.
struct FrameStepResult {
  // The production's runtime state changed: the frame loop publishes it.
  bool changed = false;
  // The audio mix configuration must be rebuilt at the end of the frame.
  bool rebuildAudio = false;
};

}  // namespace switching
}  // namespace brv
