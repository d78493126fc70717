/*
 * Describes this meeting type's functions to the shared builder: a spec is filled with texts and
 * callbacks, and meetingFunctions() turns it into the definitions. Calls reach their input through
 * callInputKey, and joining, leaving and muting go straight to the service.
 */
#include "meetings/mtslink/module/functions.h"

#include "app/store.h"
#include "meetings/kit/meeting_functions.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui_hooks.h"
#include "state/api_error.h"
#include "state/function_call.h"

namespace brv::mtslink {
namespace {

std::string pattern() { return linkPattern().toStdString(); }

}  // namespace

// An input named by the call counts only if it has this type; a missing one, or one of another
// type, gives way to the first key of inputKeys(). With no such input at all it throws ApiError.
std::string callInputKey(const FunctionCall& call) {
  if (const InputState* in = Store::get().resolve(call.input()); in && in->type == "MtsLink") return in->key;
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) throw ApiError("No MTS Link input");
  return keys.front();
}

std::vector<FunctionDef> functions() {
  meet::MeetingFunctionsSpec spec;
  spec.prefix = "MtsLink";
  spec.owner = "mtslink";
  spec.client = "MTS Link";
  spec.joinHelp = "Join an MTS Link meeting: Value = the meeting link (" + pattern() + ").";
  spec.badLink = [] { return "Value must be a meeting link (" + pattern() + ")"; };
  spec.noLink = [] { return "No meeting link: Value = " + pattern(); };
  spec.inputOf = [](const CallArgs& args) { return callInputKey(args.call); };
  spec.normalizeLink = [](const QString& text) { return normalizeLink(text); };
  spec.setupOf = &setupOf;
  spec.saveSetup = &saveSetup;
  spec.connect = &connectMeeting;
  spec.leave = &leaveMeeting;
  spec.muteSelf = &muteSelf;
  spec.selectParticipant = &selectParticipant;
  spec.showHideManager = &openManager;
  return meet::meetingFunctions(spec);
}

}  // namespace brv::mtslink
