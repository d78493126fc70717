// The control service: starts the remote-control servers from the web
// settings at start-up, restarts exactly the one whose listening settings
// changed, and stops them when the application quits.
#include "net/net_service.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QTimer>

#include "app/live_lan_dir.h"
#include "app/paths.h"
#include "app/registries/door_states.h"
#include "app/store.h"
#include "engine/module.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"

namespace brv::net {

namespace {

const QString kWeb = QStringLiteral("Web Controller");
const QString kTcp = QStringLiteral("TCP API");
// Where both are set.
const QString kPage = QStringLiteral("Web Controller");

// A door that could not start, from the error its server gave: the cause
// without the "Unable to listen on port N: " the error starts with.
DoorState notListening(const QString& name, int port, const QString& error) {
  const QString prefix = QStringLiteral("Unable to listen on port %1").arg(port);
  QString cause = error;
  // The colon is cut separately from the prefix, so an error that is the prefix alone leaves an
  // empty cause, and one worded differently passes through whole.
  if (cause.startsWith(prefix)) cause = cause.mid(prefix.size());
  if (cause.startsWith(QLatin1String(": "))) cause = cause.mid(2);
  return {name, QStringLiteral("port %1").arg(port), DoorState::Listening::No, cause, kPage};
}

// Owns both servers and keeps a status text and a door state for each, which applyHttp and
// applyTcp rewrite on every restart. The functions at the end of the file read these members
// directly through the service pointer.
class NetService : public QObject {
 public:
  explicit NetService(QObject* parent) : QObject(parent) {
    DoorStates::set(kWeb, [this] { return httpDoor; });
    DoorStates::set(kTcp, [this] { return tcpDoor; });
  }
  ~NetService() override {
    // The registered readers capture this, so they are withdrawn before the members they read are
    // destroyed.
    DoorStates::remove(kWeb);
    DoorStates::remove(kTcp);
    shutdown();
  }

  void apply(bool force);
  void applyHttp(const WebSettings& web);
  void applyTcp(const WebSettings& web);
  void shutdown();

  HttpServer httpServer;
  TcpApi tcpApi;
  // The settings last acted on; apply compares new ones with these to decide which server
  // restarts.
  WebSettings applied;
  QString httpStatusText = QStringLiteral("disabled");
  QString tcpStatusText = QStringLiteral("disabled");
  DoorState httpDoor{kWeb, {}, DoorState::Listening::Disabled, {}, kPage};
  DoorState tcpDoor{kTcp, {}, DoorState::Listening::Disabled, {}, kPage};
  // Set by shutdown and not cleared again, so a settings change that arrives while quitting cannot
  // start a server anew.
  bool stopping = false;
};

// Set in init and reset by the destroyed signal. While it is null, the status functions answer
// "disabled" and the URL is empty.
NetService* service = nullptr;

// The first call must force: applied then still holds default values, and stored settings equal to
// them would look unchanged and start nothing.
void NetService::apply(bool force) {
  if (stopping) return;
  const WebSettings web = Store::get().settings.web;
  const bool restartHttp = force || web.enabled != applied.enabled || web.port != applied.port;
  const bool restartTcp = force || web.tcpEnabled != applied.tcpEnabled ||
                          web.tcpPort != applied.tcpPort || web.tcpLanOnly != applied.tcpLanOnly;
  // Stored before the servers start, whether or not they succeed: a server that failed to start is
  // tried again only when one of its listening settings changes.
  applied = web;
  // The connection cap is no reason to restart, so it is handed over on every call, ahead of a
  // possible start.
  tcpApi.setMaxConnections(web.tcpMaxConnections);
  if (restartHttp)
    applyHttp(web);
  else
    httpServer.setSettings(web);
  if (!restartTcp) return;
  applyTcp(web);
  DoorStates::changed();
}

// Leaves it to apply to announce the new door state, whereas applyHttp announces its own on each
// way out.
void NetService::applyTcp(const WebSettings& web) {
  // Stopping comes first in every case: it frees the old port for a restart, and it is all that is
  // needed when the API was switched off. It also runs before the very first start, so stop has to
  // accept a server that is not running.
  tcpApi.stop();
  tcpDoor = {
      kTcp, QStringLiteral("port %1").arg(web.tcpPort), DoorState::Listening::Disabled, {}, kPage};
  if (!web.tcpEnabled) {
    tcpStatusText = QStringLiteral("disabled");
    return;
  }
  QString error;
  if (tcpApi.start(web.tcpPort, web.tcpLanOnly, &error)) {
    tcpStatusText = QStringLiteral("tcp://0.0.0.0:%1").arg(web.tcpPort);
    tcpDoor.listening = DoorState::Listening::Yes;
    qInfo("TCP API: %s", qUtf8Printable(tcpStatusText));
  } else {
    tcpStatusText = QStringLiteral("error: ") + error;
    tcpDoor = notListening(kTcp, web.tcpPort, error);
    qWarning("TCP API: %s", qUtf8Printable(error));
  }
}

void NetService::applyHttp(const WebSettings& web) {
  httpServer.stop();
  httpDoor = {
      kWeb, QStringLiteral("port %1").arg(web.port), DoorState::Listening::Disabled, {}, kPage};
  if (!web.enabled) {
    httpStatusText = QStringLiteral("disabled");
    DoorStates::changed();
    return;
  }
  QString error;
  if (httpServer.start(web, Paths::resources() + QStringLiteral("/web"), liveLanDir(), &error)) {
    // The URL can be built only now, since webControllerUrl returns an empty string until the
    // server runs.
    httpStatusText = webControllerUrl();
    httpDoor.listening = DoorState::Listening::Yes;
    qInfo("Web Controller / HTTP API: %s", qUtf8Printable(httpStatusText));
  } else {
    httpStatusText = QStringLiteral("error: ") + error;
    httpDoor = notListening(kWeb, web.port, error);
    qWarning("Web Controller: %s", qUtf8Printable(error));
  }
  DoorStates::changed();
}

// Runs twice on an orderly quit, once from the free shutdown function and once from the
// destructor.
void NetService::shutdown() {
  stopping = true;
  httpServer.stop();
  tcpApi.stop();
}

}  // namespace

// IPv4 addresses of the interfaces that are up, running and not loopback, in the order Qt lists
// them; empty when there is no network.
QStringList lanAddresses() {
  QStringList out;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) out << ip.toString();
    }
  }
  return out;
}

// With several networks the first address listed is taken, which need not be the one a given
// client can reach. Without any, the loopback address still works on this machine.
QString webControllerUrl() {
  if (!service || !service->httpServer.isRunning()) return {};
  const QStringList lan = lanAddresses();
  return QStringLiteral("http://%1:%2")
      .arg(lan.isEmpty() ? QStringLiteral("127.0.0.1") : lan.first())
      .arg(service->httpServer.port());
}

QString httpStatus() { return service ? service->httpStatusText : QStringLiteral("disabled"); }

QString tcpStatus() { return service ? service->tcpStatusText : QStringLiteral("disabled"); }

QString liveLanDir() { return liveLanFolder(); }

}  // namespace brv::net

namespace brv::net {

void init(ModuleContext& context) {
  api::setEngine(&context.engine);
  auto* svc = new NetService(QCoreApplication::instance());
  // Passing svc as the context object ends the connection when svc is destroyed, so the captured
  // pointer is not used afterwards.
  QObject::connect(&context.store, &Store::settingsChanged, svc, [svc] { svc->apply(false); });
  // Must precede the first apply: applyHttp takes its status text from webControllerUrl, which
  // looks the server up through this pointer.
  service = svc;
  svc->apply(true);
  // Every module registers its routes in its init; once the event loop
  // runs, all of them have, and the HTTP server starts answering.
  QTimer::singleShot(0, svc, [] { HttpRouteRegistry::freeze(); });
  QObject::connect(svc, &QObject::destroyed, [] { service = nullptr; });
}

// Deleting the service emits destroyed, whose handler resets the pointer, so a second call returns
// at once. If this is not called, the application object deletes the service as its child.
void shutdown() {
  if (!service) return;
  service->shutdown();
  delete service;
}

}  // namespace brv::net
