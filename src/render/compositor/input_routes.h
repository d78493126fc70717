// Inputs whose picture the compositor takes from elsewhere instead of from
// their own source: the program and preview copies, and a Mix input's own
// program.
#pragma once

#include <string>

#include "state/input_state.h"

namespace brv::render {

enum class InputRoute { Source, ProgramCopy, PreviewCopy, MixProgram };

inline InputRoute inputRoute(const std::string& type) {
  if (type == "Output") return InputRoute::ProgramCopy;
  if (type == "Preview") return InputRoute::PreviewCopy;
  if (type == "Mix") return InputRoute::MixProgram;
  return InputRoute::Source;
}

// A Mix input that changes nothing of its mix's program, which is then shown
// as it is.
inline bool plainMixInput(const InputState& in) {
  for (const LayerState& layer : in.layers)
    if (layer.input) return false;
  for (const EffectState& effect : in.effects)
    if (effect.enabled) return false;
  const Position& p = in.positionMain;
  return !in.colourKey.enabled && !(in.colourKey.lumaKey > 0) && !in.colourKey.keyFillInput &&
         in.mask.shape == "None" && p.zoom == 1 && p.panX == 0 && p.panY == 0 && p.rotate == 0 &&
         !(p.cropX1 > 0) && !(p.cropY1 > 0) && !(p.cropX2 < 1) && !(p.cropY2 < 1);
}

}  // namespace brv::render
