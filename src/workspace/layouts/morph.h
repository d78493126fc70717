// Putting inputs into an input's layers by a layout, at once or as a morph
// in which every picture glides, grows or shrinks from where it was to its
// box, and two layers gliding into each other's places. The running morphs
// (at most one per input) advance once after every rendered frame, one
// store update per morph per frame, on wall-clock time since their start.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "workspace/layouts/layout_catalog.h"

namespace brv {
class Engine;
}

namespace brv::workspace {

// The zoom of a picture that grows from nothing or shrinks to nothing.
inline constexpr double kPointZoom = 0.0001;
// The longest morph a caller may ask for, in milliseconds.
inline constexpr double kMaxMorphMs = 5000;

struct MorphTrack {
  int layer = 0;
  Position from;
  Position to;
  double fromBorder = 0;
  double toBorder = 0;
  bool hideAtEnd = false;  // at the end: disabled, back at `from`
};

// Cubic ease in and out of a progress 0..1.
double easeInOut(double x);

// Arranges entry i of `inputs` into layer i by box i; over `durationMs`
// when above 0, else at once. Throws ApiError "Input not found", or for a
// duration that is not finite or above kMaxMorphMs.
void applyLayout(Engine& engine, const std::string& inputKey, const LayoutDef& layout,
                 const std::vector<std::string>& inputs, const LayoutOptions& options,
                 double durationMs);
// Animates layers a and b (0-based) into each other's places; with
// `swapAtEnd` the two layer records change places when the morph ends.
// Throws ApiError "Input not found" or "Invalid layer numbers".
void swapLayersAnimated(Engine& engine, const std::string& inputKey, int a, int b,
                        double durationMs, bool swapAtEnd);
// Advances every running morph (after each rendered frame).
void stepMorphs();
// Stops the input's morph where it stands; layers leaving the layout are
// settled (disabled, their old size, no border) and a swap's exchanged crop
// flags go back. Its completion never runs.
void cancelMorph(const std::string& inputKey);
// Drops every morph without settling (shutdown).
void stopMorphs();
std::size_t runningMorphs();
// Throws ApiError unless the duration is finite and at most kMaxMorphMs.
void requireMorphDuration(double durationMs);

}  // namespace brv::workspace
