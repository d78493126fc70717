/*
 * Builds the JSON afresh on each call from the service's free functions: its status, the people in
 * the meeting, the per-input states from the kit and the media statistics. Nothing is kept between
 * calls, and since those functions belong to the GUI thread, the caller has to be on it too.
 */
#include "meetings/mtslink/state_route.h"

#include "app/store.h"
#include "meetings/kit/inputs_json.h"
#include "meetings/mtslink/delivery.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"

namespace brv::mtslink {

nlohmann::json stateDocument() {
  const Status s = status();
  nlohmann::json doc = nlohmann::json::object();
  doc["state"] = s.state.toStdString();
  doc["error"] = s.error.toStdString();
  doc["text"] = s.text.toStdString();
  doc["meeting"] = s.meeting.toStdString();
  doc["mutedSelf"] = s.muted;
  doc["direct"] = s.pastVpn;
  nlohmann::json people = nlohmann::json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id}, {"name", p.name}, {"video", p.video}, {"muted", p.muted}, {"share", p.sharing},
                      {"talking", p.speaking}});
  doc["participants"] = std::move(people);
  // The kit knows inputs by key only, so the lambda looks up the name of whoever the input shows
  // now.
  nlohmann::json inputs =
      meet::inputsJson(inputKeys(), delivery::table(),
                       [](const std::string& key) { return participantOf(key).name; });
  doc["inputs"] = std::move(inputs);
  doc["media"] = mediaStats();
  return doc;
}

}  // namespace brv::mtslink
