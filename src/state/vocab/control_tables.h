#pragma once

// Audio routing and input action vocabulary: bus letters, the audio sources
// of outputs and recorders, click and go actions, and trigger events.

#include <string>

#include "state/vocab/table.h"

namespace brv {

namespace vocab {
const std::vector<std::string>& audioBuses();
const std::vector<std::string>& outputAudioChannels();
const std::vector<std::string>& mouseClickActions();
const std::vector<std::string>& goActions();
const std::vector<std::string>& triggerEvents();
}  // namespace vocab

// The 8 one-letter bus names, master ("M") first.
inline constexpr Table<std::string> kAudioBuses{&vocab::audioBuses};
// The 18 audio sources an output or recorder may carry ("Master", "BusA", "MAB", ...).
inline constexpr Table<std::string> kOutputAudioChannels{&vocab::outputAudioChannels};
// The 16 things a click on an input card may do.
inline constexpr Table<std::string> kMouseClickActions{&vocab::mouseClickActions};
// The 9 things an input's go action may do.
inline constexpr Table<std::string> kGoActions{&vocab::goActions};
// The 19 events on which an input trigger runs its function.
inline constexpr Table<std::string> kTriggerEvents{&vocab::triggerEvents};

}  // namespace brv
