// A line-protocol test client on the loopback interface.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "free_port.h"
#include "test_support.h"

namespace brv::test {

class LineClient {
 public:
  QTcpSocket socket;
  QByteArray buffer;

  bool connectTo(quint16 port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    return waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  }

  void send(const QByteArray& data) {
    socket.write(data);
    socket.flush();
  }

  // The next line without its CR LF; "<timeout>" when none came. A check
  // waits as long as a loaded machine may take to answer.
  QByteArray line(int timeoutMs = 30000) {
    const bool got = waitFor(
        [&] {
          buffer += socket.readAll();
          return buffer.contains("\r\n");
        },
        timeoutMs);
    if (!got) return "<timeout>";
    const qsizetype end = buffer.indexOf("\r\n");
    QByteArray out = buffer.left(end);
    buffer.remove(0, end + 2);
    return out;
  }

  // Exactly `n` bytes.
  QByteArray bytes(qsizetype n, int timeoutMs = 30000) {
    waitFor(
        [&] {
          buffer += socket.readAll();
          return buffer.size() >= n;
        },
        timeoutMs);
    QByteArray out = buffer.left(n);
    buffer.remove(0, out.size());
    return out;
  }

  // True when nothing more arrives within `ms` (after draining the loop).
  bool silentFor(int ms) {
    waitFor(
        [&] {
          buffer += socket.readAll();
          return false;
        },
        ms);
    return buffer.isEmpty();
  }

  bool waitClosed(int timeoutMs = 30000) {
    return waitFor(
        [&] {
          buffer += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
  }
};

}  // namespace brv::test
