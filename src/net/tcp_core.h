// The TCP API's server, on the thread of its own that TcpApi starts: it
// accepts connections, reads their lines and answers every read there
// (PING, VERSION, XML, TALLY from the published state snapshot, XMLTEXT on
// the query pool); functions, subscriptions and activator values go to the
// GUI thread in batches, in arrival order per client.
//
// One client cannot hold up the others (see net/limits.h): its lines are
// handled in passes of a few milliseconds; a client whose replies pile up is
// not served until it reads them, and is dropped past its share of the
// output held for all clients; one peer address (on loopback, one program)
// holds at most its share of the connections (which program it is, is
// looked for on a thread of its own before the greeting), and when all are taken the
// share holding the most makes room for a newcomer: an idle connection, or
// its quietest one when it holds more than one beyond the newcomer's, or
// else one of its connections waiting for a heavy call's turn (answered
// busy). A heavy call waits for its turn turnWaitMs at most.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <deque>
#include <optional>
#include <vector>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <map>
#include <memory>

#include "net/limits.h"
#include "net/tcp_commands.h"

class QTcpSocket;

namespace brv::net {

struct TcpCoreHandle;
class PeerLookup;

class TcpCore : public QObject {
  Q_OBJECT

 public:
  explicit TcpCore(QObject* parent = nullptr);
  ~TcpCore() override;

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

  bool isListening() const { return server_->isListening(); }
  int connectionCount() const { return static_cast<int>(clients_.size()); }
  // Output accepted for the clients and not yet handed to the system.
  qint64 unsentBytes() const;
  quint16 port() const { return server_->serverPort(); }

  // Pushes to the subscribed clients.
  void onTally(const QString& tally);
  void onActivatorChanged(const QString& name, int index, const QString& value);

 private:
  struct Client {
    QPointer<QTcpSocket> socket;
    QHostAddress address;          // the peer's, IPv4 addresses in IPv4 form
    QString share;                 // the share it counts against (peer_process.h)
    qint64 connectedMs = 0;        // on the server's clock
    qint64 lastRequestMs = -1;     // -1: no request yet
    QByteArray pending;            // bytes after the last line feed
    bool tally = false;            // subscribed to tally pushes
    QByteArray lastTally;          // its subscription's tally line, until the next push
    bool activatorPushes = false;  // subscribed to activator pushes
    bool dropping = false;         // dropped for not reading; nothing more is sent
    bool waiting = false;          // its next pass is scheduled
    bool backedUp = false;         // served again once its replies are read
    bool holding = false;          // the socket reads no more until this pass ends
    quint64 id = 0;                // tells a client from a later one at the same address
    bool busy = false;             // waiting for the GUI thread or the query pool
    std::vector<tcp::Command> guiCommands;  // sent to the GUI thread, unanswered
    std::optional<QString> stash;  // a line read past a batch, handled next
    std::uint64_t turnTicket = 0;  // its request for a heavy call's turn, while it waits
    // Its wait for the checkpoints' writer, while one is on (0: none): the
    // writer's word and the end of the wait each take it once.
    std::uint64_t writerWait = 0;
    // Alive as long as the client: queries of a client gone are not run.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
  };

  void onConnection();
  // Counts the connection against `share` and greets it, or closes it when
  // there is no room.
  void admitConnection(QTcpSocket* socket, const QString& share);
  // Makes room for a connection from `peer`, or says why there is none.
  bool admit(const QString& share, const char** refusal);
  // The idle connection of `peer` that has waited longest: one that never
  // sent a request first (with `silentOnly`, only those); nullptr when none
  // is idle.
  QTcpSocket* oldestIdle(const QString& share, bool silentOnly = false) const;
  // The connection of `share` that was quiet longest, idle or not.
  QTcpSocket* quietest(const QString& share) const;
  void drop(QTcpSocket* socket);
  void onAcceptError();
  // Handles the client's complete lines for one time slice.
  void serve(QTcpSocket* socket);
  // Stops and resumes taking bytes from the system for a client, so that
  // the end of its input is seen only after the lines before it.
  void hold(QTcpSocket* socket, Client& client);
  void release(QTcpSocket* socket, Client& client);
  void handleLine(QTcpSocket* socket, const QString& line);
  // Closes the connection when `line` is HTTP (tcp::httpLineKind), saying
  // why in the log; true when it did.
  bool refusedAsHttp(QTcpSocket* socket, const QString& line);
  // The next complete line of the client's input, with its pending bytes.
  std::optional<QString> nextLine(QTcpSocket* socket, Client& client);
  // Sends the client's batch of GUI commands, and takes their answer.
  void sendToGui(QTcpSocket* socket, Client& client);
  void onGuiAnswer(QTcpSocket* socket, quint64 id, const tcp::GuiAnswer& answer);
  // Queues the client for its turn of the heavy function its commands start
  // with; the function runs when the turn comes, or answers busy at once
  // when too many wait.
  void awaitTurn(QTcpSocket* socket, Client& client);
  // Takes back the client's request for a turn it still waits for.
  void withdrawTurn(Client& client);
  // Answers the client's first command busy in `words` (it does not run)
  // and goes on with the others.
  void refuseTurn(QTcpSocket* socket, Client& client, const char* words);
  // The connection of `share` that asked for a turn last and still waits.
  QTcpSocket* lastWaitingForTurn(const QString& share) const;
  // Answers the connection's waiting call busy and closes it, to make room.
  void closeWaitingForTurn(QTcpSocket* socket);
  // Has the GUI thread publish a snapshot, then serves the client again.
  void awaitSnapshot(QTcpSocket* socket, Client& client, const QString& line);
  // Serves the client again after an answer came in.
  void resume(QTcpSocket* socket, quint64 id);
  void send(QTcpSocket* socket, const QByteArray& data);
  void reply(QTcpSocket* socket, const QByteArray& line);

  QTcpServer* server_;
  std::map<QTcpSocket*, Client> clients_;
  bool lanOnly_ = true;
  quint16 ownPort_ = 0;  // the port told to app/remote_address.h
  ServerLimits limits_;
  QElapsedTimer clock_;        // connection and request times
  QElapsedTimer refusalTold_;  // since the cap was last reported
  QElapsedTimer shareTold_;    // since a full share was last reported
  bool acceptFailed_ = false;  // said that accepting failed
  quint64 nextId_ = 1;
  std::shared_ptr<TcpCoreHandle> handle_;
  // Loopback connections whose program is being looked for, not yet
  // counted nor greeted, with the ticket that tells them from later ones.
  std::map<QTcpSocket*, quint64> waiting_;
  std::unique_ptr<PeerLookup> lookup_;
};

}  // namespace brv::net
