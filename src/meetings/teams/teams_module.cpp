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
#include "meetings/kit/inputs_json.h"
#include "meetings/kit/meeting_functions.h"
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

std::string linkExamples() { return consumerExample() + " or " + enterpriseExample(); }

std::vector<FunctionDef> functions() {
  meet::MeetingFunctionsConfig config;
  config.prefix = "Teams";
  config.owner = "teams";
  config.client = "Teams";
  config.joinHelp =
      "Join a Microsoft Teams meeting: Value = the meeting link (" + linkExamples() + ").";
  config.badLink = [] { return "Value must be a meeting link (" + linkExamples() + ")"; };
  config.noLink = [] { return "No meeting link: Value = " + linkExamples(); };
  config.inputOf = &callInput;
  config.normalizeLink = [](const QString& text) { return normalizeLink(text); };
  config.setupOf = &setupOf;
  config.saveSetup = &saveSetup;
  config.connect = &connectMeeting;
  config.leave = &leaveMeeting;
  config.muteSelf = &muteSelf;
  config.inMeeting = [] { return status().state != QLatin1String("idle"); };
  config.mutedSelf = [] { return status().mutedSelf; };
  config.selectParticipant = &selectParticipant;
  config.showHideManager = [] { DialogRegistry::open(QStringLiteral("teamsManager")); };
  return meet::meetingFunctions(config);
}

}  // namespace

std::string callInput(const CallArgs& args) {
  return meet::meetingInputOf(args, "Teams", "No Teams input");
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
  nlohmann::json inputs = meet::inputsJson(
      inputKeys(), delivery(), [](const std::string& key) { return participantOf(key).name; });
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
  for (const InputState& input : std::as_const(context.store.production.inputs))
    if (input.type == "Teams") context.engine.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::teams
