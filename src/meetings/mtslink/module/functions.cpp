#include "meetings/mtslink/module/functions.h"

#include "app/store.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui_hooks.h"
#include "state/api_error.h"
#include "state/function_call.h"

namespace brv::mtslink {
namespace {

FunctionDef def(const char* name, const char* category, std::string help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = "mtslink";
  d.handler = std::move(handler);
  return d;
}

void join(const FunctionCall& call) {
  const std::string key = callInputKey(call);
  MeetingSetup setup = setupOf(key);
  const std::string value = call.value();
  const std::string pattern = linkPattern().toStdString();
  if (!value.empty()) {
    const QString link = normalizeLink(QString::fromStdString(value));
    if (link.isEmpty()) throw ApiError("Value must be a meeting link (" + pattern + ")");
    setup.link = link.toStdString();
  }
  if (setup.link.empty()) throw ApiError("No meeting link: Value = " + pattern);
  saveSetup(setup, true);
  connectMeeting();
}

}  // namespace

std::string callInputKey(const FunctionCall& call) {
  if (const InputState* in = Store::get().resolve(call.input()); in && in->type == "MtsLink") return in->key;
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) throw ApiError("No MTS Link input");
  return keys.front();
}

std::vector<FunctionDef> functions() {
  return {
      def("MtsLinkJoinMeeting", "Input",
          "Join an MTS Link meeting: Value = the meeting link (" + linkPattern().toStdString() + ").",
          {"Input", "Value"}, [](Engine&, const CallArgs& a) { join(a.call); }),
      def("MtsLinkLeaveMeeting", "Input", "Leave the MTS Link meeting of the MTS Link inputs.", {},
          [](Engine&, const CallArgs&) { leaveMeeting(); }),
      def("MtsLinkMuteSelf", "Input", "Mute Brivane's microphone (the return audio) in the MTS Link meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(true); }),
      def("MtsLinkUnMuteSelf", "Input", "Unmute Brivane's microphone in the MTS Link meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(false); }),
      def("MtsLinkSelectParticipantByName", "Input", "Show the participant named Value on this MTS Link input.",
          {"Input", "Value"},
          [](Engine&, const CallArgs& a) { selectParticipant(callInputKey(a.call), a.call.value()); }),
      def("MtsLinkManagerShowHide", "General", "Show or hide the MTS Link Manager.", {},
          [](Engine&, const CallArgs&) { openManager(); }),
  };
}

}  // namespace brv::mtslink
