// Stinger transitions: the stinger slots (overlay settings 8 to 15) a
// "Stinger" effect reads, the layers it plays with their mattes and cut
// points, and the starting and releasing of the stinger inputs. Installed
// into the switching automation with the preview overlays.
#pragma once

#include <string>

#include "engine/switching/switching_types.h"

namespace brv {

class Engine;
struct FunctionServices;
struct OverlaySettings;

namespace stingers {

// The overlay settings index of a stinger effect name: "Stinger" + n gives
// n + 7, limited to 8..15 (no number: 8).
int slotOf(const std::string& effect);
// The cut point of a slot for a stinger of `lengthMs`; `fps` converts a cut
// point counted in frames.
double cutPoint(const OverlaySettings& slot, double lengthMs, double fps);
// The length of an input as a stinger: its source's duration, else its own,
// else `fallbackMs`.
double lengthOf(const FunctionServices& services, const std::string& key, double fallbackMs);
// Fills the stinger fields of a new run and starts its inputs; false when
// the slot has no existing stinger input. `engine` is the one switching
// runs the transition on.
bool setUp(Engine& engine, switching::RunningTransition& run);
// Pauses the stinger inputs of a completed run at their start.
void release(Engine& engine, const switching::RunningTransition& run);

// Fills the switching automation's stinger and preview-overlay slots.
void installAutomation();

}  // namespace stingers
}  // namespace brv
