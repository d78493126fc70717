#pragma once

// Picture and timing vocabulary: frame-rate names, picture sizes, aspect
// modes, transition effects, stinger channels and the monitor guides. State
// files store these words as text; windows list them in this order.

#include <string>

#include "state/vocab/table.h"

namespace brv {

namespace vocab {
const std::vector<std::string>& frameRates();
const std::vector<std::string>& outputSizes();
const std::vector<std::string>& inputSizes();
const std::vector<std::string>& aspectRatios();
const std::vector<std::string>& transitionEffects();
const std::vector<std::string>& stingers();
const std::vector<std::string>& waveformModes();
const std::vector<std::string>& safeAreas();
}  // namespace vocab

// The 21 frame-rate names ("PAL 50i" ... "240p"); frameRateToFps gives their rates.
inline constexpr Table<std::string> kFrameRates{&vocab::frameRates};
// The 35 output sizes, width "x" height, smallest first.
inline constexpr Table<std::string> kOutputSizes{&vocab::outputSizes};
// The 6 sizes of the input cards ("Input Size").
inline constexpr Table<std::string> kInputSizes{&vocab::inputSizes};
// The 3 output aspect modes; the zAro exchange writes their positions.
inline constexpr Table<std::string> kAspectRatios{&vocab::aspectRatios};
// The 20 transition effects. A name's position is the compositor's effect
// number, so the order must never change.
inline constexpr Table<std::string> kTransitionEffects{&vocab::transitionEffects};
// The 8 stinger channels, "Stinger1" to "Stinger8".
inline constexpr Table<std::string> kStingers{&vocab::stingers};
// The 11 scope views of the monitors panel.
inline constexpr Table<std::string> kWaveformModes{&vocab::waveformModes};
// The 12 safe-area and grid guides of the monitors panel.
inline constexpr Table<std::string> kSafeAreas{&vocab::safeAreas};

}  // namespace brv
