// A client of the call web server for the checks: one request over TLS or
// plain TCP, read until the server closes.
#pragma once

#include <QSslSocket>
#include <QTcpSocket>

#include "support/test_support.h"

namespace brv::call::client {

struct Answer {
  int status = 0;
  QByteArray head;
  QByteArray body;
  bool closed = false;
};

inline Answer parseAnswer(const QByteArray& raw, bool closed) {
  Answer a;
  a.closed = closed;
  const qsizetype end = raw.indexOf("\r\n\r\n");
  a.head = end < 0 ? raw : raw.left(end);
  a.body = end < 0 ? QByteArray() : raw.mid(end + 4);
  const QList<QByteArray> first = a.head.split('\n').value(0).split(' ');
  a.status = first.value(1).toInt();
  return a;
}

// Sends `bytes` (in pieces of `piece` bytes when given) and reads the answer.
inline Answer exchange(quint16 port, const QByteArray& bytes, bool tls = true, int piece = 0,
                       int timeoutMs = 20000) {
  QSslSocket socket;
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  if (tls) {
    socket.connectToHostEncrypted("127.0.0.1", port);
    if (!brv::test::waitFor([&] { return socket.isEncrypted(); }, timeoutMs)) return {};
  } else {
    socket.connectToHost("127.0.0.1", port);
    if (!brv::test::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                            timeoutMs))
      return {};
  }
  if (piece <= 0) {
    socket.write(bytes);
  } else {
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
      socket.write(bytes.mid(at, piece));
      brv::test::waitFor([&] { return socket.bytesToWrite() == 0; }, timeoutMs);
      brv::test::processPending();
    }
  }
  QByteArray raw;
  const bool closed = brv::test::waitFor(
      [&] {
        raw += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      timeoutMs);
  raw += socket.readAll();
  return parseAnswer(raw, closed);
}

// The same over TLS with the socket's blocking calls, for a thread without
// an event loop (a guest while the test holds the GUI thread).
inline Answer blockingExchange(quint16 port, const QByteArray& bytes, int timeoutMs = 10000) {
  QSslSocket socket;
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  socket.connectToHostEncrypted("127.0.0.1", port);
  if (!socket.waitForEncrypted(timeoutMs)) return {};
  socket.write(bytes);
  socket.waitForBytesWritten(timeoutMs);
  QByteArray raw;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(timeoutMs))
    raw += socket.readAll();
  raw += socket.readAll();
  return parseAnswer(raw, socket.state() != QAbstractSocket::ConnectedState);
}

inline QByteArray header(const QByteArray& head, const QByteArray& name) {
  for (const QByteArray& line : head.split('\n'))
    if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
  return {};
}

}  // namespace brv::call::client
