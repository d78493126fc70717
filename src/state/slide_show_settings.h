// The slide show's timing and transition effect, read from a Photos or
// presentation input's parameters.
#pragma once

#include <string>
#include <vector>

namespace brv {

struct InputState;

struct SlideShow {
  double slideSeconds = 0;  // 0: no automatic advance
  std::string slideEffect = "Fade";
  double slideEffectMs = 1000;  // 0..10000

  // The input's settings under the keys "slideSeconds", "slideEffect" and
  // "slideEffectMs" of its parameters. Inputs of other types default to
  // "Cut". A value of the wrong JSON type keeps the default.
  static SlideShow of(const InputState& state);
  // The effect names in the order the settings window offers them.
  static const std::vector<std::string>& effects();
};

}  // namespace brv
