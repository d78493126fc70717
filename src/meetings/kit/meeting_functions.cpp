/*
 * Turns a client's config into callable function definitions, and holds the helpers that pick an
 * input and check a remote link. A call runs the handler, which reaches the client only through
 * the config's callbacks. Refusals are thrown as ApiError, while a call that would change nothing
 * is reported through setNothingMatched. Joining has a fixed order: read the stored setup, apply
 * and check the new link, save, then connect.
 */
#include "meetings/kit/meeting_functions.h"

#include <QtGlobal>

#include "app/remote_address.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "meetings/kit/meeting_inputs.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/masked_address.h"

namespace brv::meet {

// Returns quietly when the address rule has no refusal. Otherwise the log line and the error both
// carry the link as maskedAddress gives it, not as the caller sent it.
void checkRemoteLink(const std::string& function, const QString& link) {
  const QString refusal = remoteAddressRefusal(link);
  if (refusal.isEmpty()) return;
  const std::string shown = maskedAddress(link.toStdString());
  qWarning("%s: the meeting link %s of a remote caller is refused: %s", function.c_str(),
           shown.c_str(), qPrintable(refusal));
  throw ApiError("Unable to open " + shown + kRemoteAddressRule);
}

// A named input of another type is not an error: the call then falls back to the first input of
// `type` in production order.
std::string meetingInputOf(const CallArgs& args, const std::string& type, const std::string& none) {
  if (args.input && args.input->type == type) return args.input->key;
  const std::vector<std::string> keys = inputKeysOf(type);
  if (keys.empty()) throw ApiError(none);
  return keys.front();
}

FunctionDef meetingFunction(const std::string& owner, const std::string& name, const char* category,
                            std::string help, std::vector<std::string> parameters,
                            FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = owner;
  d.handler = std::move(handler);
  return d;
}

namespace {

// Mutes or unmutes Brivane; a microphone already so is told, not touched.
void muteSelf(Engine& engine, const MeetingFunctionsConfig& config, bool mute) {
  // Checked first so that a repeated call reports that nothing changed instead of calling the
  // client again.
  if (config.mutedSelf() == mute)
    return engine.functions().setNothingMatched("Nothing changed: Brivane's microphone is " +
                                                std::string(mute ? "already" : "not") +
                                                " muted in the " + config.client + " meeting");
  config.muteSelf(mute);
}

}  // namespace

std::vector<FunctionDef> meetingFunctions(const MeetingFunctionsConfig& config) {
  const std::string& p = config.prefix;
  const std::string& c = config.client;
  // `def` borrows `config` because it runs only during this call. The handlers below copy the
  // config instead, since they are returned and run after the reference may have ended.
  auto def = [&config](const std::string& name, const char* category, std::string help,
                       std::vector<std::string> parameters, FunctionHandler handler) {
    return meetingFunction(config.owner, name, category, std::move(help), std::move(parameters),
                           std::move(handler));
  };
  return {
      def(p + "JoinMeeting", "Input", config.joinHelp, {"Input", "Value"},
          [config, name = p + "JoinMeeting"](Engine& engine, const CallArgs& args) {
            // Starts from the stored setup, so a join changes the link and its origin but keeps
            // the name, resolution and return sources.
            MeetingSetup s = config.setupOf(config.inputOf(args));
            if (!args.value.empty()) {
              const QString link = config.normalizeLink(QString::fromStdString(args.value));
              if (link.isEmpty()) throw ApiError(config.badLink());
              // Set only together with a new link. A call without a Value keeps the stored origin,
              // so rejoining a remote caller's link is still treated as remote.
              s.remote = engine.functions().origin() == CallOrigin::Remote;
              if (s.remote) checkRemoteLink(name, link);
              s.link = link.toStdString();
            }
            // Reached with an empty link only when no Value was given and none is stored.
            if (s.link.empty()) throw ApiError(config.noLink());
            // Saving comes before connecting because `connect` takes no arguments and so is not
            // handed the setup here. A refused link has thrown by now, which leaves the stored
            // setup as it was.
            config.saveSetup(s, true);
            config.connect();
          }),
      def(p + "LeaveMeeting", "Input", "Leave the " + c + " meeting of the " + c + " inputs.", {},
          [config](Engine& engine, const CallArgs&) {
            if (!config.inMeeting())
              return engine.functions().setNothingMatched("Nothing changed: no " + config.client +
                                                          " meeting is joined");
            config.leave();
          }),
      def(p + "MuteSelf", "Input",
          "Mute Brivane's microphone (the return audio) in the " + c + " meeting.", {},
          [config](Engine& engine, const CallArgs&) { muteSelf(engine, config, true); }),
      def(p + "UnMuteSelf", "Input", "Unmute Brivane's microphone in the " + c + " meeting.", {},
          [config](Engine& engine, const CallArgs&) { muteSelf(engine, config, false); }),
      def(p + "SelectParticipantByName", "Input",
          "Show the participant named Value on this " + c + " input.", {"Input", "Value"},
          [config](Engine&, const CallArgs& args) {
            config.selectParticipant(config.inputOf(args), args.value);
          }),
      def(p + "ManagerShowHide", "General", "Show or hide the " + c + " Manager.", {},
          [config](Engine&, const CallArgs&) { config.showHideManager(); }),
  };
}

}  // namespace brv::meet
