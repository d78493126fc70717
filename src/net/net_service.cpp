// The control service: starts the remote-control servers from the web
// settings at start-up, restarts exactly the one whose listening settings
// changed, and stops them when the application quits.
#include "net/net_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include "app/live_lan_dir.h"
#include "app/paths.h"
#include "app/store.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"
#include "engine/module.h"

namespace brv::net {

namespace {

class NetService : public QObject {
 public:
  explicit NetService(QObject* parent) : QObject(parent) {}
  ~NetService() override { shutdown(); }

  void apply(bool force);
  void applyHttp(const WebSettings& web);
  void shutdown();

  HttpServer httpServer;
  TcpApi tcpApi;
  WebSettings applied;
  QString httpStatusText = QStringLiteral("disabled");
  QString tcpStatusText = QStringLiteral("disabled");
  bool stopping = false;
};

NetService* service = nullptr;

void NetService::apply(bool force) {
  if (stopping) return;
  const WebSettings web = Store::get().settings.web;
  const bool restartHttp = force || web.enabled != applied.enabled || web.port != applied.port;
  const bool restartTcp = force || web.tcpEnabled != applied.tcpEnabled ||
                          web.tcpPort != applied.tcpPort || web.tcpLanOnly != applied.tcpLanOnly;
  applied = web;
  tcpApi.setMaxConnections(web.tcpMaxConnections);
  if (restartHttp)
    applyHttp(web);
  else
    httpServer.setSettings(web);
  if (!restartTcp) return;
  tcpApi.stop();
  if (!web.tcpEnabled) {
    tcpStatusText = QStringLiteral("disabled");
    return;
  }
  QString error;
  if (tcpApi.start(web.tcpPort, web.tcpLanOnly, &error)) {
    tcpStatusText = QStringLiteral("tcp://0.0.0.0:%1").arg(web.tcpPort);
    qInfo("TCP API: %s", qUtf8Printable(tcpStatusText));
  } else {
    tcpStatusText = QStringLiteral("error: ") + error;
    qWarning("TCP API: %s", qUtf8Printable(error));
  }
}

void NetService::applyHttp(const WebSettings& web) {
  httpServer.stop();
  if (!web.enabled) {
    httpStatusText = QStringLiteral("disabled");
    return;
  }
  QString error;
  if (httpServer.start(web, Paths::resources() + QStringLiteral("/web"), liveLanDir(), &error)) {
    httpStatusText = webControllerUrl();
    qInfo("Web Controller / HTTP API: %s", qUtf8Printable(httpStatusText));
  } else {
    httpStatusText = QStringLiteral("error: ") + error;
    qWarning("Web Controller: %s", qUtf8Printable(error));
  }
}

void NetService::shutdown() {
  stopping = true;
  httpServer.stop();
  tcpApi.stop();
}

}  // namespace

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
  QObject::connect(&context.store, &Store::settingsChanged, svc, [svc] { svc->apply(false); });
  service = svc;
  svc->apply(true);
  // Every module registers its routes in its init; once the event loop
  // runs, all of them have, and the HTTP server starts answering.
  QTimer::singleShot(0, svc, [] { HttpRouteRegistry::freeze(); });
  QObject::connect(svc, &QObject::destroyed, [] { service = nullptr; });
}

void shutdown() {
  if (!service) return;
  service->shutdown();
  delete service;
}

}  // namespace brv::net
