/*
 * Describes MTS Link to the shared meeting functions by filling one configuration with texts and
 * callbacks, from which the kit builds the function list. The callbacks run later and ask for the
 * state at that moment.
 */
#include "meetings/mtslink/functions.h"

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

// An input of another type does not count as an error: the call falls back to the first MTS Link
// input.
std::string callInputKey(const FunctionCall& call) {
  if (const InputState* in = std::as_const(Store::get()).resolve(call.input());
      in && in->type == "MtsLink")
    return in->key;
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) throw ApiError("No MTS Link input");
  return keys.front();
}

std::vector<FunctionDef> functions() {
  meet::MeetingFunctionsConfig config;
  config.prefix = "MtsLink";
  config.owner = "mtslink";
  config.client = "MTS Link";
  // This text is fixed when the list is built, whereas badLink and noLink build theirs per call
  // and so follow a changed web host.
  config.joinHelp = "Join an MTS Link meeting: Value = the meeting link (" + pattern() + ").";
  config.badLink = [] { return "Value must be a meeting link (" + pattern() + ")"; };
  config.noLink = [] { return "No meeting link: Value = " + pattern(); };
  config.inputOf = [](const CallArgs& args) { return callInputKey(args.call); };
  config.normalizeLink = [](const QString& text) { return normalizeLink(text); };
  config.setupOf = &setupOf;
  config.saveSetup = &saveSetup;
  config.connect = &connectMeeting;
  config.leave = &leaveMeeting;
  config.muteSelf = &muteSelf;
  // Every state other than idle counts, including those before the connection is up.
  config.inMeeting = [] { return status().state != QLatin1String("idle"); };
  config.mutedSelf = [] { return status().muted; };
  config.selectParticipant = &selectParticipant;
  config.showHideManager = &openManager;
  return meet::meetingFunctions(config);
}

}  // namespace brv::mtslink
