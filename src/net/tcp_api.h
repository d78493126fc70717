// The TCP API: the line protocol that controllers written for zAro speak.
// Clients run named functions, read the XML state document or one value of
// it, read tally and subscribe to tally and activator pushes. Everything runs
// on the GUI thread.
//
// One client cannot hold up the others or the GUI thread (see net/limits.h):
// its lines are handled in passes of a few milliseconds, after each of which
// the event loop runs; a client whose replies pile up is not served until it
// reads them, and is dropped past its share of the output held for all
// clients; one peer address holds at most its share of the connections,
// and when all are taken an idle connection of the address holding the
// most makes room for a newcomer.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <map>

#include "net/limits.h"

class QTcpSocket;

namespace brv::net {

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
  void setLimits(const ServerLimits& limits) { limits_ = limits; }
  const ServerLimits& limits() const { return limits_; }
  void setMaxConnections(int cap) { limits_.maxConnections = cap; }

  bool isListening() const { return server_.isListening(); }
  int connectionCount() const { return static_cast<int>(clients_.size()); }
  // Output accepted for the clients and not yet handed to the system.
  qint64 unsentBytes() const;
  quint16 port() const { return server_.serverPort(); }

 private:
  struct Client {
    QPointer<QTcpSocket> socket;
    QHostAddress address;          // the peer's, IPv4 addresses in IPv4 form
    qint64 connectedMs = 0;        // on the server's clock
    qint64 lastRequestMs = -1;     // -1: no request yet
    QByteArray pending;            // bytes after the last line feed
    bool tally = false;            // subscribed to tally pushes
    bool activatorPushes = false;  // subscribed to activator pushes
    bool dropping = false;         // dropped for not reading; nothing more is sent
    bool waiting = false;          // its next pass is scheduled
    bool backedUp = false;         // served again once its replies are read
    bool holding = false;          // the socket reads no more until this pass ends
  };

  void onConnection();
  // Makes room for a connection from `peer`, or says why there is none.
  bool admit(const QHostAddress& peer, const char** refusal);
  // The idle connection of `peer` that has waited longest: one that never
  // sent a request first; nullptr when none is idle.
  QTcpSocket* oldestIdle(const QHostAddress& peer) const;
  void drop(QTcpSocket* socket);
  void onAcceptError();
  // Handles the client's complete lines for one time slice.
  void serve(QTcpSocket* socket);
  // Stops and resumes taking bytes from the system for a client, so that
  // the end of its input is seen only after the lines before it.
  void hold(QTcpSocket* socket, Client& client);
  void release(QTcpSocket* socket, Client& client);
  void handleLine(QTcpSocket* socket, const QString& line);
  void onTally(const QString& tally);
  void onActivatorChanged(const QString& name, int index, const QString& value);
  void send(QTcpSocket* socket, const QByteArray& data);
  void reply(QTcpSocket* socket, const QByteArray& line);

  QTcpServer server_;
  std::map<QTcpSocket*, Client> clients_;
  bool lanOnly_ = true;
  ServerLimits limits_;
  QElapsedTimer clock_;        // connection and request times
  QElapsedTimer refusalTold_;  // since the cap was last reported
  QElapsedTimer shareTold_;    // since a full share was last reported
  bool acceptFailed_ = false;  // said that accepting failed
};

}  // namespace brv::net
