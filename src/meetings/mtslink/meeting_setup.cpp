/*
 * Loads, saves and edits the meeting setup under one input type, leaving storage to the meeting
 * kit and passing each saved setup to the service.
 */
#include "meetings/mtslink/meeting_setup.h"

#include "meetings/kit/meeting_inputs.h"
#include "meetings/mtslink/service.h"

namespace brv::mtslink {
namespace {

constexpr const char* kType = "MtsLink";

}  // namespace

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  meet::readSetup(j, s, meet::KbpsNumbers::Any);
}

std::vector<std::string> inputKeys() { return meet::inputKeysOf(kType); }

MeetingSetup setupOf(const std::string& key) {
  MeetingSetup s;
  from_json(meet::storedSetup(kType, key), s);
  return s;
}

void saveSetup(const MeetingSetup& setup, bool connect) {
  meet::storeSetup(kType, setup);
  applySetup(setup, connect);
}

// Edits a local copy, so an edit that throws stores nothing. The save passes connect as false: an
// edit alone asks for no join.
void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit) {
  MeetingSetup s = setupOf(key);
  if (edit) edit(s);
  saveSetup(s, false);
}

}  // namespace brv::mtslink
