// The TCP API: the line protocol that controllers written for zAro speak.
// Clients run named functions, read the XML state document or one value of
// it, read tally and subscribe to tally and activator pushes.
//
// The server runs on a thread of its own (TcpCore): reads are answered
// there from the published state snapshot, so a busy GUI thread never
// delays them; functions and subscriptions run on the GUI thread. This
// object is the GUI thread's handle on it: it starts, stops and configures
// the server and reports on it, waiting for the server's thread each time.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThread>

#include "net/limits.h"

namespace brv::net {

class TcpCore;

class TcpApi : public QObject {
  Q_OBJECT

 public:
  // Longest unfinished line kept for a client; one byte more drops it.
  static constexpr qsizetype kMaxLineBytes = net::kMaxLineBytes;

  explicit TcpApi(QObject* parent = nullptr);
  ~TcpApi() override;

  // Listens on every IPv4 interface at `port` (1-65535), after dropping any
  // earlier server and connections. With `lanOnly`, peers outside the LAN
  // are refused. On failure `error` receives "Unable to listen on port
  // <port>: <reason>". Tests pass the loopback address to listen on.
  bool start(int port, bool lanOnly, QString* error,
             const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));
  // Stops listening and drops every connection without a reply.
  void stop();

  // Takes effect for the next connections and passes; connections over a
  // lowered cap stay open.
  void setLimits(const ServerLimits& limits);
  const ServerLimits& limits() const { return limits_; }
  void setMaxConnections(int cap);

  bool isListening() const;
  int connectionCount() const;
  // Output accepted for the clients and not yet handed to the system.
  qint64 unsentBytes() const;
  quint16 port() const;

 private:
  // Runs `job` on the server's thread and waits for it.
  template <typename Job>
  auto onServerThread(Job job) const;

  QThread thread_;
  TcpCore* core_;
  ServerLimits limits_;
};

}  // namespace brv::net
