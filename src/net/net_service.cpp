// The control service: starts the remote-control servers from the web
// settings at start-up, restarts exactly the one whose listening settings
// changed, and stops them when the application quits.
#include "net/net_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkInterface>

#include "app/store.h"
#include "net/tcp_api.h"
#include "state/module_registry.h"

namespace brv::net {

namespace {

class NetService : public QObject {
 public:
  explicit NetService(QObject* parent) : QObject(parent) {}
  ~NetService() override { shutdown(); }

  void apply(bool force);
  void shutdown();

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
  const bool restartTcp = force || web.tcpEnabled != applied.tcpEnabled ||
                          web.tcpPort != applied.tcpPort || web.tcpLanOnly != applied.tcpLanOnly;
  applied = web;
  tcpApi.setMaxConnections(web.tcpMaxConnections);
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

void NetService::shutdown() {
  stopping = true;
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

// No HTTP server runs yet, so there is no web controller address.
QString webControllerUrl() { return {}; }

QString httpStatus() { return service ? service->httpStatusText : QStringLiteral("disabled"); }

QString tcpStatus() { return service ? service->tcpStatusText : QStringLiteral("disabled"); }

QString liveLanDir() { return QDir::tempPath() + QStringLiteral("/brivane-livelan"); }

}  // namespace brv::net

BRV_REGISTER_MODULE(50, net);

static void brv_module_init_net() {
  using brv::net::NetService;
  auto* svc = new NetService(QCoreApplication::instance());
  QObject::connect(&brv::Store::get(), &brv::Store::settingsChanged, svc,
                   [svc] { svc->apply(false); });
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, svc, [svc] { svc->shutdown(); });
  svc->apply(true);
  brv::net::service = svc;
  QObject::connect(svc, &QObject::destroyed, [] { brv::net::service = nullptr; });
}
