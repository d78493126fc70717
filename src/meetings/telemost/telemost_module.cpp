#include "meetings/telemost/telemost_module.h"

#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/telemost/delivery.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/json_read.h"
#include "meetings/telemost/links.h"
#include "meetings/kit/participant_source.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

std::string sampleLink() { return hosts().sampleLink().toStdString(); }

// The Telemost input a call is about: the one it names, else the first.
std::string resolveInput(const CallArgs& args) {
  if (const InputState* in = args.input; in && in->type == "Telemost") return in->key;
  const std::vector<std::string> keys = inputKeys();
  if (keys.empty()) throw ApiError("No Telemost input");
  return keys.front();
}

FunctionDef def(const char* name, const char* category, std::string help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = std::move(help);
  d.parameters = std::move(parameters);
  d.owner = "telemost";
  d.handler = std::move(handler);
  return d;
}

std::vector<FunctionDef> functions() {
  return {
      def("TelemostJoinMeeting", "Input",
          "Join a Yandex Telemost meeting: Value = the meeting link (" + sampleLink() + ") or its number.",
          {"Input", "Value"},
          [](Engine&, const CallArgs& args) {
            const std::string key = resolveInput(args);
            MeetingSetup setup = setupOf(key);
            if (!args.value.empty()) {
              const QString link = normalizeLink(QString::fromStdString(args.value));
              if (link.isEmpty())
                throw ApiError("Value must be a Telemost meeting link (" + sampleLink() + ") or its number");
              setup.link = link.toStdString();
            }
            if (setup.link.empty()) throw ApiError("No meeting link: Value = " + sampleLink());
            saveSetup(setup, true);
            connectMeeting();
          }),
      def("TelemostLeaveMeeting", "Input", "Leave the Telemost meeting of the Telemost inputs.", {},
          [](Engine&, const CallArgs&) { leaveMeeting(); }),
      def("TelemostMuteSelf", "Input", "Mute Brivane's microphone (the return audio) in the Telemost meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(true); }),
      def("TelemostUnMuteSelf", "Input", "Unmute Brivane's microphone in the Telemost meeting.", {},
          [](Engine&, const CallArgs&) { muteSelf(false); }),
      def("TelemostSelectParticipantByName", "Input", "Show the participant named Value on this Telemost input.",
          {"Input", "Value"},
          [](Engine&, const CallArgs& args) { selectParticipant(resolveInput(args), args.value); }),
      def("TelemostManagerShowHide", "General", "Show or hide the Telemost Manager.", {},
          [](Engine&, const CallArgs&) { DialogRegistry::open(QStringLiteral("telemostManager")); }),
  };
}

}  // namespace

std::string stateJson() {
  const MeetingStatus s = status();
  json people = json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id}, {"name", p.name}, {"video", p.video}, {"muted", p.muted}, {"share", p.share},
                      {"network", p.network}});
  json inputs = json::array();
  for (const std::string& key : inputKeys()) {
    const InputState* in = Store::get().input(key);
    if (!in) continue;
    inputs.push_back({{"key", key},
                      {"number", in->number},
                      {"title", in->title},
                      {"participant", participantOf(key).name},
                      {"frames", delivery::frames(key)},
                      {"audioFrames", delivery::audioFrames(key)},
                      {"width", in->width},
                      {"height", in->height},
                      {"params", paramsOf(key)}});
  }
  const json doc = {{"state", s.state.toStdString()},     {"error", s.error.toStdString()},
                    {"text", s.text.toStdString()},       {"meeting", s.meeting.toStdString()},
                    {"network", s.network.toStdString()}, {"mutedSelf", s.mutedSelf},
                    {"direct", s.direct},                 {"participants", people},
                    {"inputs", inputs},                   {"media", mediaStats()}};
  return jr::dump(doc);
}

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
  for (const InputState& input : context.store.production.inputs)
    if (input.type == "Telemost") context.engine.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::telemost
