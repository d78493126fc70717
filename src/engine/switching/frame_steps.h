// The per-frame steps of switching and fades, called by the frame loop in
// this order: transitions (before the overlay step), then fade to black and
// the audio fades (after the overlay step). Tally is the engine member
// `Engine::computeTally`, run later in the same frame.
#pragma once

namespace brv {

class Engine;

namespace switching {

// What a step moved in one frame.
struct FrameStepResult {
  // The production's runtime state changed: the frame loop publishes it.
  bool changed = false;
  // The audio mix configuration must be rebuilt at the end of the frame.
  bool rebuildAudio = false;
};

// Advances every timed transition to its position at `now` (engine ms) and
// completes those that reached the end. Hand-driven (T-bar) runs are left
// alone. `changed` is set when any timed transition was seen.
FrameStepResult stepTransitions(Engine& engine, double now);

// Moves the fade-to-black level along its ramp.
FrameStepResult stepFadeToBlack(Engine& engine, double now);

// Moves every running volume fade; finished fades write their target exactly
// and are dropped.
FrameStepResult stepAudioFades(Engine& engine, double now);

}  // namespace switching
}  // namespace brv
