/*
 * Plugs Telemost into the program and reports its state. At start-up the hosts are loaded, the
 * source type is registered, the service is created, and then the named functions and the state
 * route are added, both of which work through the facade's calls. The state route builds its JSON
 * afresh for each request from the status, the participants and the delivery table.
 */
#include "meetings/telemost/telemost_module.h"

#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/kit/inputs_json.h"
#include "meetings/kit/meeting_functions.h"
#include "meetings/kit/participant_source.h"
#include "meetings/telemost/delivery.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/json_read.h"
#include "meetings/telemost/links.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

std::string sampleLink() { return hosts().sampleLink().toStdString(); }

// The Telemost input a call is about: the one it names, else the first.
std::string resolveInput(const CallArgs& args) {
  return meet::meetingInputOf(args, "Telemost", "No Telemost input");
}

// Fills the meeting kit's generic function set with Telemost's texts and facade calls. The hosts
// must be loaded before this runs, since joinHelp takes the sample link at once, while the two
// error texts read it when they are asked for.
std::vector<FunctionDef> functions() {
  meet::MeetingFunctionsConfig config;
  config.prefix = "Telemost";
  config.owner = "telemost";
  config.client = "Telemost";
  config.joinHelp = "Join a Yandex Telemost meeting: Value = the meeting link (" + sampleLink() +
                    ") or its number.";
  config.badLink = [] {
    return "Value must be a Telemost meeting link (" + sampleLink() + ") or its number";
  };
  config.noLink = [] { return "No meeting link: Value = " + sampleLink(); };
  config.inputOf = &resolveInput;
  config.normalizeLink = [](const QString& text) { return normalizeLink(text); };
  config.setupOf = &setupOf;
  config.saveSetup = &saveSetup;
  config.connect = &connectMeeting;
  config.leave = &leaveMeeting;
  config.muteSelf = &muteSelf;
  // Only "idle" counts as being out of a meeting, so a "failed" state still answers true.
  config.inMeeting = [] { return status().state != QLatin1String("idle"); };
  config.mutedSelf = [] { return status().mutedSelf; };
  config.selectParticipant = &selectParticipant;
  config.showHideManager = [] { DialogRegistry::open(QStringLiteral("telemostManager")); };
  return meet::meetingFunctions(config);
}

}  // namespace

// Takes one copy of the status, so the status fields in a reply agree with each other. Each input
// is listed with the name of the participant bound to it.
std::string stateJson() {
  const MeetingStatus s = status();
  json people = json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id}, {"name", p.name}, {"video", p.video}, {"muted", p.muted}, {"share", p.share},
                      {"network", p.network}});
  json inputs = meet::inputsJson(inputKeys(), deliveryTable(),
                                 [](const std::string& key) { return participantOf(key).name; });
  const json doc = {{"state", s.state.toStdString()},     {"error", s.error.toStdString()},
                    {"text", s.text.toStdString()},       {"meeting", s.meeting.toStdString()},
                    {"network", s.network.toStdString()}, {"mutedSelf", s.mutedSelf},
                    {"direct", s.direct},                 {"participants", people},
                    {"inputs", inputs},                   {"media", mediaStats()}};
  return jr::dump(doc);
}

// The order matters: hosts before the function texts that quote them, and the source type and
// service before the reload at the end.
void init(ModuleContext& context) {
  loadHosts(settingsExt("telemost"));
  context.sourceTypes.add(
      {"Telemost", std::nullopt, [](const InputState& input) { return std::make_unique<meet::ParticipantSource>(input, deliveryTable()); }});
  initService(&context.engine);
  context.addFunctions("Input", functions());
  HttpRouteRegistry::add("telemost", [](const HttpRequest&) {
    HttpReply reply;
    reply.status = 200;
    reply.contentType = "application/json";
    reply.body = stateJson();
    return reply;
  });
  // Inputs may already be in the production when the type is registered; reloading them lets their
  // sources be made by the factory added above.
  for (const InputState& input : std::as_const(context.store.production.inputs))
    if (input.type == "Telemost") context.engine.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::telemost
