#include "meetings/teams/teams_module.h"

#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/participant_source.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/links.h"
#include "meetings/teams/teams_service.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::teams {
namespace {

std::string consumerExample() {
  return "https://" + hostPart(hosts().consumerMeeting).toStdString() + "/meet/<id>?p=<passcode>";
}

std::string enterpriseExample() {
  return "https://" + hostPart(hosts().enterpriseMeeting).toStdString() + "/…";
}

FunctionDef def(const char* name, const char* category, std::string help,
                std::vector<std::string> parameters, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = "teams";
  d.handler = std::move(handler);
  return d;
}

std::vector<FunctionDef> functions() {
  return {
      def("TeamsJoinMeeting", "Input",
          "Join a Microsoft Teams meeting: Value = the meeting link (" + consumerExample() +
              " or " + enterpriseExample() + ").",
          {"Input", "Value"},
          [](Engine&, const CallArgs& args) {
            MeetingSetup s = setupOf(callInput(args));
            if (!args.value.empty()) {
              const QString link = normalizeLink(QString::fromStdString(args.value));
              if (link.isEmpty())
                throw ApiError("Value must be a meeting link (" + consumerExample() + " or " +
                               enterpriseExample() + ")");
              s.link = link.toStdString();
            }
            if (s.link.empty())
              throw ApiError("No meeting link: Value = " + consumerExample() + " or " +
                             enterpriseExample());
            saveSetup(s, true);
            connectMeeting();
          }),
      def("TeamsLeaveMeeting", "Input", "Leave the Teams meeting of the Teams inputs.", {},
          [](Engine&, const CallArgs&) { leaveMeeting(); }),
      def("TeamsMuteSelf", "Input",
          "Mute Brivane's microphone (the return audio) in the Teams meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(true); }),
      def("TeamsUnMuteSelf", "Input", "Unmute Brivane's microphone in the Teams meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(false); }),
      def("TeamsSelectParticipantByName", "Input",
          "Show the participant named Value on this Teams input.", {"Input", "Value"},
          [](Engine&, const CallArgs& args) { selectParticipant(callInput(args), args.value); }),
      def("TeamsManagerShowHide", "General", "Show or hide the Teams Manager.", {},
          [](Engine&, const CallArgs&) { DialogRegistry::open(QStringLiteral("teamsManager")); }),
  };
}

}  // namespace

std::string callInput(const CallArgs& args) {
  if (args.input && args.input->type == "Teams") return args.input->key;
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) throw ApiError("No Teams input");
  return keys.front();
}

std::string stateJson() {
  const Status st = status();
  nlohmann::json j = {{"state", st.state.toStdString()}, {"error", st.error.toStdString()},
                      {"text", st.text.toStdString()},   {"meeting", st.meeting.toStdString()},
                      {"mutedSelf", st.mutedSelf},       {"direct", st.direct}};
  nlohmann::json people = nlohmann::json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id},
                      {"name", p.name},
                      {"video", p.video},
                      {"muted", p.muted},
                      {"share", p.share},
                      {"talking", p.talking}});
  j["participants"] = std::move(people);
  nlohmann::json inputs = nlohmann::json::array();
  for (const std::string& key : inputKeys()) {
    const InputState* in = Store::get().input(key);
    if (!in) continue;
    inputs.push_back({{"key", key},
                      {"number", in->number},
                      {"title", in->title},
                      {"participant", participantOf(key).name},
                      {"frames", delivery().frames(key)},
                      {"audioFrames", delivery().audioFrames(key)},
                      {"width", in->width},
                      {"height", in->height},
                      {"params", paramsOf(key)}});
  }
  j["inputs"] = std::move(inputs);
  j["media"] = mediaStats();
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void init(ModuleContext& context) {
  readHosts(settingsExt("teams"));
  context.sourceTypes.add({"Teams", std::nullopt, [](const InputState& input) {
                             return std::make_unique<meet::ParticipantSource>(input, delivery());
                           }});
  initService(context.engine);
  context.addFunctions("Input", functions());
  HttpRouteRegistry::add("teams", [](const HttpRequest&) {
    HttpReply r;
    r.contentType = "application/json";
    r.body = stateJson();
    return r;
  });
  for (const InputState& input : context.store.production.inputs)
    if (input.type == "Teams") context.engine.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::teams
