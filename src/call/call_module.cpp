/*
 * Connects the call service to the application at start and takes it out again at the end. init()
 * registers the input type, fills the catalog slots and creates the one service, which is owned
 * here and published through CallService::setInstance(). The slot functions look the service or
 * its status up each time they run, so they follow its state and give an empty or "off" answer
 * without it. shutdown() clears the slots and the published pointer before it destroys the
 * service.
 */
#include "call/call_module.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "app/registries/door_states.h"
#include "app/store.h"
#include "call/call_functions.h"
#include "call/call_service.h"
#include "call/guest_source.h"
#include "call/media_link.h"
#include "call/peer_link.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::call {

namespace {

const QString kCallDoor = QStringLiteral("Brivane Call");

// The owning pointer. CallService::instance() only refers to the same object, so it has to be
// cleared before this one is reset.
std::unique_ptr<CallService>& service() {
  static std::unique_ptr<CallService> s;
  return s;
}

// brv.hook("callChat", ""): the chat as JSON lines {"from","system","text"};
// brv.hook("callChat", "send:<text>"): a line from this host to every call.
std::string chatHook(const std::string& arg) {
  // The prefix is five characters long: "send:Hello" puts "Hello" into the chat under the name
  // "Host".
  if (arg.rfind("send:", 0) == 0) {
    sendChat(QString::fromStdString(arg.substr(5)), QStringLiteral("Host"));
    return "ok";
  }
  nlohmann::json lines = nlohmann::json::array();
  for (const ChatLine& line : chatLines())
    lines.push_back({{"from", line.from.toStdString()},
                     {"text", line.text.toStdString()},
                     {"system", line.system}});
  // Chat text comes from peers and may hold invalid UTF-8. The replace handler substitutes such
  // bytes, where the default handler would throw.
  return lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// brv.hook("callStatistics", ""): the statistics lines of the connected
// calls, as the log has them every 30 s, one per line.
std::string statisticsHook(const std::string&) {
  const CallService* s = CallService::instance();
  return s ? s->statisticsLines().join('\n').toStdString() : std::string();
}

}  // namespace

void init(ModuleContext& context) {
  Catalog::callLink() = [](const std::string& password) {
    return callUrlFor(QString::fromStdString(password)).toStdString();
  };
  context.sourceTypes.add({"VideoCall", std::nullopt, [](const InputState& input) {
                             return std::make_unique<GuestSource>(input);
                           }});
  // Sessions answer guests with the media engine's peer connections.
  peerLinkFactory() = &makeMediaLink;
  // The constructor already runs storeChanged() and with it startClients(), so the peer link
  // factory is set beforehand. The instance pointer is published only afterwards, which means that
  // code run by the constructor cannot rely on CallService::instance().
  service() = std::make_unique<CallService>(context.engine, CallService::Options{});
  if (QCoreApplication::instance())
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, service().get(),
                     [] {
                       // The service is also the context object of this connection, so Qt drops
                       // the connection when the service is destroyed. A shutdown at quit followed
                       // by the module's own is harmless, as the second one returns at once.
                       if (service()) service()->shutdown();
                     });
  CallService::setInstance(service().get());
  // The id is handed out only while there is a cloud client and a call server URL; otherwise the
  // slot answers with an empty string.
  Catalog::callId() = [] {
    const CallService* s = CallService::instance();
    return s && s->cloud() && !s->callServerUrl().isEmpty() ? Store::get().settings.web.callId
                                                            : std::string();
  };
  Catalog::callCloudStatus() = [] {
    const CallService* s = CallService::instance();
    return s && s->cloud() ? s->cloud()->status().toStdString() : std::string("off");
  };
  Catalog::callServerProblem() = [] {
    const QString status = callStatus();
    // Skips the seven characters of "error: ", so "error: port in use" is reported as "port in
    // use".
    return status.startsWith(QStringLiteral("error: ")) ? status.mid(7).toStdString()
                                                        : std::string();
  };
  // The call server is a door of its own: it listens on the call port
  // once its certificate is ready.
  DoorStates::set(kCallDoor, [] {
    DoorState door{kCallDoor,
                   QStringLiteral("port %1").arg(Store::get().settings.web.callPort),
                   DoorState::Listening::No,
                   {},
                   QStringLiteral("Web Controller")};
    // The door state is derived from the status text alone: a URL means listening and "starting"
    // means starting. Anything else leaves it at not listening with the text as the cause, so
    // "stopped" is shown as it stands.
    const QString status = callStatus();
    if (status.startsWith(QLatin1String("https://")))
      door.listening = DoorState::Listening::Yes;
    else if (status == QLatin1String("starting"))
      door.listening = DoorState::Listening::Starting;
    else
      door.cause = status.startsWith(QLatin1String("error: ")) ? status.mid(7) : status;
    return door;
  });
  Catalog::callClientStatus() = [](const std::string& key) {
    return CallService::instance() ? CallService::instance()->clientStatus(key) : std::string();
  };
  context.addFunctions("Input", callFunctions());
  TestHooks::add("callChat", &chatHook);
  TestHooks::add("callStatistics", &statisticsHook);
  // Sources made before the type was registered attach now.
  for (const InputState& input : std::as_const(context.store.production.inputs))
    if (input.type == "VideoCall") context.engine.sources().reload(input.key);
}

// The slots go first so that no catalog query reaches a service that is being torn down. The reset
// runs the service's destructor, which hangs up the calls, and the link factory is cleared only
// after that.
void shutdown() {
  DoorStates::remove(kCallDoor);
  Catalog::callLink() = nullptr;
  Catalog::callId() = nullptr;
  Catalog::callCloudStatus() = nullptr;
  Catalog::callClientStatus() = nullptr;
  Catalog::callServerProblem() = nullptr;
  CallService::setInstance(nullptr);
  service().reset();
  peerLinkFactory() = nullptr;
}

}  // namespace brv::call
