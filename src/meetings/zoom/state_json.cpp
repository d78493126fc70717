// The Zoom state document of the HTTP route "zoom": the status, the
// participants, the Zoom inputs with their params and the chat. Meeting
// passcodes never leave the program this way: they read "****".
#include "app/store.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/zoom.h"
#include "meetings/zoom/zoom_module.h"

namespace brv::zoom {

using nlohmann::json;

// Builds one JSON snapshot of the Zoom state per call: it takes the status once, then walks the
// participants, the input keys and the chat lines, and serialises everything into a 200 reply. It
// keeps no state of its own. The params of an input are edited in a local copy, so masking the
// passcode here leaves the stored settings as they are.
HttpReply stateJson() {
  const Status s = status();
  json doc = {{"plugin", s.plugin},
              {"installed", s.installed},
              {"sdk", s.sdk},
              {"sim", s.sim},
              {"state", s.state},
              {"error", s.error},
              {"text", s.text},
              {"meeting", s.meeting},
              {"topic", s.topic},
              {"host", s.host},
              {"permission", s.permission},
              {"mutedSelf", s.mutedSelf},
              {"returnFps", s.returnFps},
              {"returnNote", s.returnNote}};
  json people = json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id},
                      {"name", p.name},
                      {"me", p.me},
                      {"host", p.host},
                      {"video", p.video},
                      {"muted", p.muted},
                      {"share", p.share},
                      {"talking", p.talking}});
  doc["participants"] = people;
  json inputs = json::array();
  for (const std::string& key : zoomInputKeys()) {
    const InputState* input = std::as_const(Store::get()).input(key);
    // A key without an input in the store is skipped, so the list can be shorter than the key
    // list.
    if (!input) continue;
    json params = paramsOf(key);
    // The object check comes first because indexing a string or number by key would throw.
    if (params.contains("meeting") && params["meeting"].is_object()) {
      json& meeting = params["meeting"];
      // An empty passcode stays empty, so a client can tell "none set" from "hidden".
      if (meeting.contains("password") && meeting["password"].is_string() &&
          !meeting["password"].get<std::string>().empty())
        meeting["password"] = "****";
      meeting.erase("passwordRef");
    }
    inputs.push_back({{"key", key},
                      {"number", input->number},
                      {"title", input->title},
                      {"participant", participantOf(key).name},
                      {"frames", delivery::frames(key)},
                      {"audioFrames", delivery::audioFrames(key)},
                      {"width", input->width},
                      {"height", input->height},
                      {"params", params}});
  }
  doc["inputs"] = inputs;
  json lines = json::array();
  for (const ChatLine& line : chat())
    lines.push_back({{"from", line.from}, {"text", line.text}, {"mine", line.mine}});
  doc["chat"] = lines;
  // Names and chat come from other people; invalid UTF-8 would make dump() throw, so bad bytes are
  // replaced instead.
  return {200, "application/json", doc.dump(-1, ' ', false, json::error_handler_t::replace)};
}

}  // namespace brv::zoom
