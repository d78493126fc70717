/*
 * Builds the JSON array of a meeting client's inputs by joining the store's input state with the
 * delivery table's counters. The caller supplies the keys and the name lookup, so nothing here
 * depends on a particular client.
 */
#include "meetings/kit/inputs_json.h"

#include "app/store.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/meeting_inputs.h"
#include "state/input_state.h"

namespace brv::meet {

nlohmann::json inputsJson(
    const std::vector<std::string>& keys, const Delivery& delivery,
    const std::function<std::string(const std::string& key)>& participantName) {
  nlohmann::json inputs = nlohmann::json::array();
  for (const std::string& key : keys) {
    const InputState* in = std::as_const(Store::get()).input(key);
    // A key whose input has left the store is skipped, so the array can be shorter than `keys`.
    if (!in) continue;
    inputs.push_back({{"key", key},
                      {"number", in->number},
                      {"title", in->title},
                      {"participant", participantName(key)},
                      {"frames", delivery.frames(key)},
                      {"audioFrames", delivery.audioFrames(key)},
                      {"width", in->width},
                      {"height", in->height},
                      {"params", paramsOf(key)}});
  }
  return inputs;
}

}  // namespace brv::meet
