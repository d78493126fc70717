/*
 * Reads and writes the meeting data that lives in the params of the store's inputs. Reads go
 * through const access and return copies, while writes go through Store::update. The setup is
 * shared by copying it into every input of the type, which is why a lookup may take it from
 * whichever input has one.
 */
#include "meetings/kit/meeting_inputs.h"

#include "app/store.h"
#include "state/input_state.h"

namespace brv::meet {
namespace {

// Params that are missing or not an object are replaced by an empty object, so the caller can
// index by name.
nlohmann::json& writableParams(InputState& in) {
  if (!in.source.params || !in.source.params->is_object())
    in.source.params = nlohmann::json::object();
  return *in.source.params;
}

// The pointer refers into the input's own params, so use or copy it before they change.
const nlohmann::json* meetingOf(const InputState& in, const std::string& type) {
  if (in.type != type || !in.source.params || !in.source.params->is_object()) return nullptr;
  const auto it = in.source.params->find("meeting");
  return it != in.source.params->end() ? &*it : nullptr;
}

}  // namespace

std::vector<std::string> inputKeysOf(const std::string& type) {
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == type) keys.push_back(in.key);
  return keys;
}

nlohmann::json paramsOf(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in || !in->source.params || !in->source.params->is_object()) return nlohmann::json::object();
  return *in->source.params;
}

void setParam(const std::string& key, const std::string& name, const nlohmann::json& value) {
  // Leaves before the update, so an unknown key does not touch the store.
  if (!std::as_const(Store::get()).input(key)) return;
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs)
          if (in.key == key) writableParams(in)[name] = value;
      },
      true);
}

void selectParticipant(const std::string& key, const std::string& name) {
  setParam(key, "participant", name);
}

nlohmann::json storedSetup(const std::string& type, const std::string& key) {
  if (const InputState* in = std::as_const(Store::get()).input(key))
    if (const nlohmann::json* m = meetingOf(*in, type)) return *m;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (const nlohmann::json* m = meetingOf(in, type)) return *m;
  return nullptr;
}

void storeSetup(const std::string& type, const MeetingSetup& setup) {
  const nlohmann::json stored = setup;
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs) {
          if (in.type != type) continue;
          nlohmann::json& params = writableParams(in);
          params["meeting"] = stored;
          // An input's own choice wins: one set to "360P" keeps it when a "720P" setup is stored.
          if (!params.contains("resolution")) params["resolution"] = setup.resolution;
        }
      },
      true);
}

}  // namespace brv::meet
