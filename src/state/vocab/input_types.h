#pragma once

// Questions about an input type name (the "type" of an input's state, such
// as "Video" or "Camera"; not the page names of the Add Input dialog).
// Comparisons are exact.

#include <string>

namespace brv {

// Whether inputs of this type carry sound.
bool typeHasAudio(const std::string& type);

// Whether inputs of this type carry pictures: every type but the two audio-only ones.
bool typeHasVideo(const std::string& type);

// Whether inputs of this live type offer the "Frame Queue" option.
bool frameQueueType(const std::string& type);

// Whether inputs of this type are playable media with a play position.
bool typePlayable(const std::string& type);

}  // namespace brv
