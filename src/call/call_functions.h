// The named functions of the video calls: the return sound and picture of a
// Video Call input, and the connect and reconnect requests.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::call {

// "Master", "Headphones" or "Bus A".."Bus G" for a Value.
std::string returnSoundOf(const std::string& value);
// "Output 1".."Output 4" or "None" for a Value.
std::string returnPictureOf(const std::string& value);

std::vector<FunctionDef> callFunctions();

}  // namespace brv::call
