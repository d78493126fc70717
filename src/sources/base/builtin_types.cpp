#include "sources/base/builtin_types.h"

namespace brv {

const std::vector<BuiltInType>& builtInTypes() {
  using F = BuiltInType;
  static const std::vector<BuiltInType> types = {
      {"Blank", 0},
      {"Colour", 0},
      {"ColourBars", 0},
      {"Image", 0},
      {"Photos", F::Items},
      {"ImageSequence", F::Playable},
      {"Video", F::Playable | F::Audio},
      {"DVD", F::Playable | F::Audio},
      {"AudioFile", F::Playable | F::Audio},
      {"List", F::Playable | F::Items | F::Audio},
      {"Stream", F::Live | F::Audio},
      {"Camera", F::Live},
      {"Desktop", F::Live},
      {"AudioInput", F::Live | F::Audio},
      {"VideoCall", F::Live},
      {"Zoom", F::Live},
      {"Syphon", F::Live},
      {"Mix", 0},
      {"VideoDelay", 0},
      {"Output", 0},
      {"Preview", 0},
  };
  return types;
}

}  // namespace brv
