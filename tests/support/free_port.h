// A loopback TCP port for a server a test starts.
#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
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
