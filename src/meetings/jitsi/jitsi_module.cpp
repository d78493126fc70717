/*
 * Connects Jitsi meetings to the host program: a source type for inputs, operator functions, and
 * an HTTP route that reports the state as JSON. Start-up runs in a fixed order, from settings
 * through the service to the inputs already in the store. The functions here mostly forward to the
 * service and the shared meeting code, and keep no state of their own.
 */
#include "meetings/jitsi/jitsi_module.h"

#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/jitsi/bridge_media.h"
#include "meetings/jitsi/jitsi_service.h"
#include "meetings/jitsi/links.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/inputs_json.h"
#include "meetings/kit/meeting_functions.h"
#include "meetings/kit/participant_source.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::jitsi {

namespace {

// Reads the domain on each call, so the text follows the settings as they are at that moment.
std::string linkHint() {
  return "https://<space>." + konturSettings().serviceDomain.toStdString() +
         "/<room> or https://<jitsi server>/<room>";
}

// Kontur Talk's names: settings of the "jitsi" extension when given.
void readSettings() {
  // A key that is missing, empty or not a string leaves the current value in place, so a partial
  // settings block is fine.
  const nlohmann::json ext = settingsExt("jitsi");
  if (!ext.is_object()) return;
  auto text = [&](const char* key) -> QString {
    const auto it = ext.find(key);
    return it != ext.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  KonturSettings& k = konturSettings();
  if (const QString v = text("konturDomain"); !v.isEmpty()) k.serviceDomain = v;
  if (const QString v = text("konturXmppDomain"); !v.isEmpty()) k.xmppDomain = v;
}

std::vector<FunctionDef> functions() {
  meet::MeetingFunctionsConfig config;
  config.prefix = "Jitsi";
  config.owner = "jitsi";
  config.client = "Jitsi";
  // Built once, when the functions are registered, whereas the two link messages below call
  // `linkHint()` each time they are needed. The settings must therefore be read before this runs.
  config.joinHelp =
      "Join a Kontur Talk or Jitsi Meet meeting: Value = the meeting link (" + linkHint() + ").";
  config.badLink = [] { return "Value must be a meeting link (" + linkHint() + ")"; };
  config.noLink = [] { return "No meeting link: Value = " + linkHint(); };
  config.inputOf = &callInput;
  config.normalizeLink = [](const QString& text) { return normalizeLink(text); };
  config.setupOf = &setupOf;
  config.saveSetup = &saveSetup;
  config.connect = &connectMeeting;
  config.leave = &leaveMeeting;
  config.muteSelf = &muteSelf;
  // Any state but "idle" counts, so joining and reconnecting are already "in a meeting".
  config.inMeeting = [] { return status().state != QLatin1String("idle"); };
  config.mutedSelf = [] { return status().mutedSelf; };
  config.selectParticipant = &selectParticipant;
  config.showHideManager = [] { DialogRegistry::toggle(QStringLiteral("jitsiManager")); };
  return meet::meetingFunctions(config);
}

}  // namespace

std::string callInput(const CallArgs& args) {
  return meet::meetingInputOf(args, "Jitsi", "No Jitsi input");
}

// Status, participants, inputs and media figures are fetched one after another, so a change in
// between can show in one part and not yet in another. The JSON keys differ from the field names
// (`camera` is "video", `speaking` is "talking"), and readers of the route depend on the keys.
std::string stateJson() {
  const Status st = status();
  nlohmann::json j = {{"state", st.state.toStdString()},
                      {"error", st.error.toStdString()},
                      {"text", st.text.toStdString()},
                      {"meeting", st.meeting.toStdString()},
                      {"ktalk", st.ktalk},
                      {"mutedSelf", st.mutedSelf},
                      {"direct", st.mediaPastVpn}};
  nlohmann::json people = nlohmann::json::array();
  for (const Participant& p : participants())
    people.push_back({{"id", p.id},
                      {"name", p.name},
                      {"video", p.camera},
                      {"muted", p.muted},
                      {"share", p.sharing},
                      {"talking", p.speaking}});
  j["participants"] = std::move(people);
  nlohmann::json inputs = meet::inputsJson(
      inputKeys(), delivery(), [](const std::string& key) { return participantOf(key).name; });
  j["inputs"] = std::move(inputs);
  j["media"] = mediaStats();
  // Names come from other people's clients. With `replace`, invalid UTF-8 turns into a replacement
  // character; the default handler would throw and no state would be returned.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void init(ModuleContext& context) {
  // Comes first because `functions()` below writes the configured domain into its help text.
  readSettings();
  context.sourceTypes.add({"Jitsi", std::nullopt, [](const InputState& input) {
                             return std::make_unique<meet::ParticipantSource>(input, delivery());
                           }});
  initService(context.engine, bridgeMediaFactory());
  context.addFunctions("Input", functions());
  // The body is built anew for each request.
  HttpRouteRegistry::add("jitsi", [](const HttpRequest&) {
    HttpReply r;
    r.contentType = "application/json";
    r.body = stateJson();
    return r;
  });
  // Inputs already in the store are reloaded last, when the "Jitsi" source type is registered and
  // the service has been started; earlier, a reload would not find the type.
  for (const InputState& input : std::as_const(context.store.production.inputs))
    if (input.type == "Jitsi") context.engine.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::jitsi
