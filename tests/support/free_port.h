// A loopback TCP port for a server a test starts.
#pragma once

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTcpServer>

namespace brv::test {

// A port that was free a moment ago on 127.0.0.1. It is picked below the
// kernel's ephemeral range (32768 and up): there no other process's bind(0)
// or outgoing connection takes it before the test's server listens, which
// on a loaded machine running many tests at once happens often enough.
inline quint16 freeLoopbackPort() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, port)) return port;
  }
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// The application's settings `settings` (settings.json's text, a JSON
// object) with a free loopback port of its own for every listener they
// leave unset: the TCP API (web.tcpPort), the Web Controller (web.port),
// the call server (web.callPort) and OSC (ext.osc.port, which listens only
// when a test turns it on). Applications started side by side then never
// meet on a default port; what the settings set stays as it is.
inline QByteArray withOwnPorts(const QByteArray& settings = "{}") {
  QJsonObject root = QJsonDocument::fromJson(settings).object();
  QJsonObject web = root.value("web").toObject();
  QJsonObject ext = root.value("ext").toObject();
  QJsonObject osc = ext.value("osc").toObject();
  QSet<int> taken;
  for (const QJsonValue& set :
       {web.value("tcpPort"), web.value("port"), web.value("callPort"), osc.value("port")})
    if (set.isDouble()) taken.insert(set.toInt());
  const auto own = [&](QJsonObject& blob, const char* key) {
    if (blob.contains(key)) return;
    quint16 port = freeLoopbackPort();
    while (taken.contains(port)) port = freeLoopbackPort();
    taken.insert(port);
    blob.insert(key, port);
  };
  own(web, "tcpPort");
  own(web, "port");
  own(web, "callPort");
  own(osc, "port");
  ext.insert("osc", osc);
  root.insert("web", web);
  root.insert("ext", ext);
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Sends the test host names `hosts` (BRV_TEST_HOSTS) to a loopback port
// that was free a moment ago and that nothing listens on: every connection
// to them is refused, as where no server can be reached.
inline void sendHostsNowhere(const QStringList& hosts) {
  const quint16 port = freeLoopbackPort();
  QStringList mapped;
  for (const QString& h : hosts) mapped << QStringLiteral("%1=127.0.0.1:%2").arg(h).arg(port);
  qputenv("BRV_TEST_HOSTS", mapped.join(',').toLocal8Bit());
}

}  // namespace brv::test
