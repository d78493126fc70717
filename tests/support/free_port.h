// A loopback TCP port for a server a test starts.
#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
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

}  // namespace brv::test
