#include "meetings/kit/meeting_functions.h"

#include "meetings/kit/meeting_inputs.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::meet {

std::string meetingInputOf(const CallArgs& args, const std::string& type, const std::string& none) {
  if (args.input && args.input->type == type) return args.input->key;
  const std::vector<std::string> keys = inputKeysOf(type);
  if (keys.empty()) throw ApiError(none);
  return keys.front();
}

FunctionDef meetingFunction(const std::string& owner, const std::string& name, const char* category,
                            std::string help, std::vector<std::string> parameters, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = owner;
  d.handler = std::move(handler);
  return d;
}

std::vector<FunctionDef> meetingFunctions(const MeetingFunctionsSpec& spec) {
  const std::string& p = spec.prefix;
  const std::string& c = spec.client;
  auto def = [&spec](const std::string& name, const char* category, std::string help,
                     std::vector<std::string> parameters, FunctionHandler handler) {
    return meetingFunction(spec.owner, name, category, std::move(help), std::move(parameters), std::move(handler));
  };
  return {
      def(p + "JoinMeeting", "Input", spec.joinHelp, {"Input", "Value"},
          [spec](Engine&, const CallArgs& args) {
            MeetingSetup s = spec.setupOf(spec.inputOf(args));
            if (!args.value.empty()) {
              const QString link = spec.normalizeLink(QString::fromStdString(args.value));
              if (link.isEmpty()) throw ApiError(spec.badLink());
              s.link = link.toStdString();
            }
            if (s.link.empty()) throw ApiError(spec.noLink());
            spec.saveSetup(s, true);
            spec.connect();
          }),
      def(p + "LeaveMeeting", "Input", "Leave the " + c + " meeting of the " + c + " inputs.", {},
          [spec](Engine&, const CallArgs&) { spec.leave(); }),
      def(p + "MuteSelf", "Input", "Mute Brivane's microphone (the return audio) in the " + c + " meeting.", {},
          [spec](Engine&, const CallArgs&) { spec.muteSelf(true); }),
      def(p + "UnMuteSelf", "Input", "Unmute Brivane's microphone in the " + c + " meeting.", {},
          [spec](Engine&, const CallArgs&) { spec.muteSelf(false); }),
      def(p + "SelectParticipantByName", "Input", "Show the participant named Value on this " + c + " input.",
          {"Input", "Value"},
          [spec](Engine&, const CallArgs& args) { spec.selectParticipant(spec.inputOf(args), args.value); }),
      def(p + "ManagerShowHide", "General", "Show or hide the " + c + " Manager.", {},
          [spec](Engine&, const CallArgs&) { spec.showHideManager(); }),
  };
}

}  // namespace brv::meet
