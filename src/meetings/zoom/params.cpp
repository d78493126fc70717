// The meeting setup and the per-input params as the production keeps them:
// "meeting" and the input's own choices in each Zoom input's params.
#include <QDebug>
#include "app/store.h"
#include "meetings/zoom/service.h"
#include "meetings/zoom/zoom.h"

namespace brv::zoom {

using nlohmann::json;

// Keys come in the order of the production's inputs, which decides whose setup setupOf borrows.
std::vector<std::string> zoomInputKeys() {
  std::vector<std::string> keys;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (input.type == "Zoom") keys.push_back(input.key);
  return keys;
}

// Returns a copy, so changing it does not touch the store; setParam does that. An unknown key, or
// params that are not an object, give an empty object, on which contains() simply finds nothing.
json paramsOf(const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input || !input->source.params || !input->source.params->is_object()) return json::object();
  return *input->source.params;
}

// An input without a meeting of its own, such as one just added, takes the setup of the first Zoom
// input that has one. If none has, the defaults stand.
MeetingSetup setupOf(const std::string& key) {
  MeetingSetup setup;
  json params = paramsOf(key);
  if (!params.contains("meeting") || !params["meeting"].is_object()) {
    for (const std::string& other : zoomInputKeys()) {
      json p = paramsOf(other);
      if (p.contains("meeting") && p["meeting"].is_object()) {
        params = p;
        break;
      }
    }
  }
  if (params.contains("meeting")) from_json(params["meeting"], setup);
  return setup;
}

// Sets one entry and leaves the other params alone. An unknown key changes nothing; params that
// are not an object are replaced by a new one.
void setParam(const std::string& key, const std::string& name, const json& value) {
  Store::get().update(
      [&](ProductionState&) {
        InputState* input = Store::get().input(key);
        if (!input) return;
        if (!input->source.params || !input->source.params->is_object())
          input->source.params = json::object();
        (*input->source.params)[name] = value;
      },
      true);
}

// The choice is stored by name, not by the participant id the plug-in reports.
void selectParticipant(const std::string& key, const std::string& name) {
  setParam(key, "participant", json(name));
}

// Writes the same setup into every Zoom input, which keeps setupOf's answer the same for all of
// them. A running service hears of it after the store has been updated.
void saveSetup(const MeetingSetup& setup, bool rejoin) {
  const json stored = setup;
  Store::get().update(
      [&](ProductionState& production) {
        for (InputState& input : production.inputs) {
          if (input.type != "Zoom") continue;
          if (!input.source.params || !input.source.params->is_object())
            input.source.params = json::object();
          json& params = *input.source.params;
          params["meeting"] = stored;
          // The input's own resolution is filled in only once: an input set to "360P" keeps it
          // when the meeting changes to "1080P".
          if (!params.contains("resolution")) params["resolution"] = setup.resolution;
        }
      },
      true);
  if (Service* s = service()) s->applySetup(setup, rejoin);
}

// Reads, edits and saves in one go, without asking for a rejoin.
void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit) {
  MeetingSetup setup = setupOf(key);
  edit(setup);
  saveSetup(setup, false);
}

}  // namespace brv::zoom
