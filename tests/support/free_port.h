// A loopback TCP port for a server a test starts.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include "port_claims.h"

namespace brv::test {

// Claims `port` for this test program: an exclusive lock on a file named
// after the port, in the folder where the outside checks
// (tools/outside_kit.py) claim theirs, which the kernel drops when the
// program ends however it ends, and which the test program's entry gives
// back when the test that claimed it ends (port_claims.h). So no other test
// program or check running beside it picks the same port between the pick
// and its server's listen, which on a loaded machine takes seconds. The
// open file is the claim: -1 when another program, or this one, holds the
// port already; 0 when no claim can be made here (the probe alone then
// decides).
inline int claimPort(quint16 port) {
  const QByteArray folder = QFile::encodeName(QDir::tempPath() + "/brivane-test-ports");
  ::mkdir(folder.constData(), 0777);
  const QByteArray file = folder + "/" + QByteArray::number(port);
  const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  keepPortClaim(fd);
  return fd;
}

// A port that was free a moment ago on 127.0.0.1 (TCP, or UDP with `udp`),
// claimed for this program. It is picked below the kernel's ephemeral range
// (32768 and up): there no other process's bind(0) or outgoing connection
// takes it before the test's server listens, which on a loaded machine
// running many tests at once happens often enough.
inline quint16 freeLoopbackPort(bool udp = false) {
  const auto bindable = [udp](quint16 port) {
    if (udp) {
      QUdpSocket probe;
      return probe.bind(QHostAddress::LocalHost, port);
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
  };
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
    const int claim = claimPort(port);
    if (claim < 0) continue;
    if (bindable(port)) return port;      // the claim stays until the test ends
    if (claim > 0) dropPortClaim(claim);  // taken by a program that claims no port
  }
  if (udp) {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0)) return 0;
    return probe.localPort();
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
// meet on a default port. Unless the settings set one, there is no
// free-space floor for remote callers' writes, so that a test of anything
// else does not depend on how full the machine's disk is. What the
// settings set stays as it is.
inline QByteArray withOwnPorts(const QByteArray& settings = "{}") {
  QJsonObject root = QJsonDocument::fromJson(settings).object();
  QJsonObject web = root.value("web").toObject();
  QJsonObject ext = root.value("ext").toObject();
  QJsonObject osc = ext.value("osc").toObject();
  QSet<int> taken;
  for (const QJsonValue& set :
       {web.value("tcpPort"), web.value("port"), web.value("callPort"), osc.value("port")})
    if (set.isDouble()) taken.insert(set.toInt());
  const auto own = [&](QJsonObject& blob, const char* key, bool udp) {
    if (blob.contains(key)) return;
    quint16 port = freeLoopbackPort(udp);
    while (taken.contains(port)) port = freeLoopbackPort(udp);
    taken.insert(port);
    blob.insert(key, port);
  };
  own(web, "tcpPort", false);
  own(web, "port", false);
  own(web, "callPort", false);
  own(osc, "port", true);
  if (!web.contains("remoteFreeSpaceMB")) web.insert("remoteFreeSpaceMB", 0);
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
