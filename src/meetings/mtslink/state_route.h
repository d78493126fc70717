// The "mtslink" HTTP route: the meeting's state, participants, inputs and
// media statistics as one compact JSON document.
#pragma once

#include <nlohmann/json.hpp>

namespace brv::mtslink {

nlohmann::json stateDocument();

}  // namespace brv::mtslink
