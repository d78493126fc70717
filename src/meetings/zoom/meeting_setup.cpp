/*
 * Turns a MeetingSetup into JSON and back, and derives from it the values the Zoom service sends
 * or compares. to_json and from_json must use the same key names, since what the one stores the
 * other reads back. The meeting number and the meeting key both take hostId for the type "Host"
 * and id for every other type.
 */
#include "meetings/zoom/meeting_setup.h"

namespace brv::zoom {

using nlohmann::json;

void to_json(json& j, const MeetingSetup& s) {
  j = json{{"type", s.type},
           {"id", s.id},
           {"password", s.password},
           {"hostId", s.hostId},
           {"hostTopic", s.hostTopic},
           {"name", s.name},
           {"capture", s.capture},
           {"resolution", s.resolution},
           {"videoSource", s.videoSource},
           {"audioSource", s.audioSource},
           {"originalSound", s.originalSound},
           {"hifiMusic", s.hifiMusic},
           {"echoCancel", s.echoCancel},
           {"stereo", s.stereo},
           {"simulate", s.simulate},
           {"blackCards", s.blackCards}};
}

namespace {
// The type is tested before get, which throws on a value of another JSON type.
void take(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}
// Only a JSON true or false is taken; a 1 or "true" leaves the field as it was.
void take(const json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_boolean()) out = it->get<bool>();
}
}  // namespace

void from_json(const json& j, MeetingSetup& s) {
  if (!j.is_object()) return;
  take(j, "type", s.type);
  take(j, "id", s.id);
  take(j, "password", s.password);
  take(j, "hostId", s.hostId);
  take(j, "hostTopic", s.hostTopic);
  take(j, "name", s.name);
  take(j, "capture", s.capture);
  take(j, "resolution", s.resolution);
  take(j, "videoSource", s.videoSource);
  take(j, "audioSource", s.audioSource);
  take(j, "originalSound", s.originalSound);
  take(j, "hifiMusic", s.hifiMusic);
  take(j, "echoCancel", s.echoCancel);
  take(j, "stereo", s.stereo);
  take(j, "simulate", s.simulate);
  take(j, "blackCards", s.blackCards);
}

const std::vector<std::string>& resolutions() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<std::string> list{"90P", "180P", "360P", "720P", "1080P"};
  return list;
}
const std::vector<std::string>& returnVideos() {
  static const std::vector<std::string> list{"Output 1", "Output 2", "Output 3", "Output 4",
                                             "None"};
  return list;
}
const std::vector<std::string>& returnAudios() {
  static const std::vector<std::string> list{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                                             "Bus E",  "Bus F", "Bus G", "None"};
  return list;
}

// Service::sendJoin sends this just ahead of the join message.
json soundMessage(const MeetingSetup& s) {
  return json{{"t", "sound"},
              {"original", s.originalSound},
              {"hifi", s.hifiMusic},
              {"echo", s.echoCancel},
              {"stereo", s.stereo}};
}

// "123 456-789" gives "123456789"; text without digits gives an empty string.
std::string digitsOf(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string meetingNumber(const MeetingSetup& s) {
  return digitsOf(s.type == "Host" ? s.hostId : s.id);
}

// A join of 123 with the passcode ab gives "Join:123:ab:", and "Join:123:ab:s" when simulated. The
// number goes in as stored, not through digitsOf.
std::string meetingKey(const MeetingSetup& s) {
  return s.type + ":" + (s.type == "Host" ? s.hostId : s.id) + ":" + s.password + ":" +
         (s.simulate ? "s" : "");
}

}  // namespace brv::zoom
