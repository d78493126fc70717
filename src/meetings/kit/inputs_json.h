// The "inputs" array of a meeting client's state document: per input its
// key, number, title, participant, the frames and sound frames delivered,
// its size and its params. GUI thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv::meet {

class Delivery;

// One entry per key that is still an input, in the order given.
nlohmann::json inputsJson(
    const std::vector<std::string>& keys, const Delivery& delivery,
    const std::function<std::string(const std::string& key)>& participantName);

}  // namespace brv::meet
