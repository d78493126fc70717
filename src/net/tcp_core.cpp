#include "net/tcp_core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/queued_call.h"
#include "app/registries/door_states.h"
#include "app/remote_address.h"
#include "app/wayback/checkpoint.h"
#include "net/addresses.h"
#include "net/control_version.h"
#include "net/held_busy_log.h"
#include "net/peer_lookup.h"
#include "net/peer_process.h"
#include "net/read_snapshot.h"
#include "net/xpath.h"
#include "net/xpath_pool.h"

namespace brv::net {

// How answers from other threads find the server: cleared when it goes, so
// that an answer that comes later is dropped.
struct TcpCoreHandle {
  std::mutex mutex;
  TcpCore* core = nullptr;

  template <typename F>
  void post(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    if (core) queueCall(core, std::move(f));
  }
};

namespace {

using tcp::oneLine;

QByteArray utf8(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Bytes taken from the system per client at a time.
constexpr qint64 kReadChunk = 256 * 1024;
// GUI commands sent in one batch at most.
constexpr std::size_t kGuiBatch = 64;
// Loopback connections that wait for their program to be found, at most.
constexpr std::size_t kMaxWaitingForProgram = 1024;

// Why a connection was refused.
constexpr const char* kShareFull = "share";
constexpr const char* kCapFull = "cap";

// The peer's address, an IPv4 address mapped into IPv6 in its IPv4 form, so
// that one peer is counted once however it arrived.
QHostAddress peerOf(const QTcpSocket* socket) {
  const QHostAddress address = socket->peerAddress();
  bool ok = false;
  const quint32 v4 = address.toIPv4Address(&ok);
  return ok ? QHostAddress(v4) : address;
}

}  // namespace

TcpCore::TcpCore(QObject* parent)
    : QObject(parent),
      server_(new QTcpServer(this)),
      handle_(std::make_shared<TcpCoreHandle>()),
      lookup_(std::make_unique<PeerLookup>()) {
  handle_->core = this;
  clock_.start();
  connect(server_, &QTcpServer::newConnection, this, &TcpCore::onConnection);
  connect(server_, &QTcpServer::acceptError, this, &TcpCore::onAcceptError);
}

TcpCore::~TcpCore() {
  {
    std::lock_guard<std::mutex> lock(handle_->mutex);
    handle_->core = nullptr;
  }
  stop();
}

bool TcpCore::start(int port, bool lanOnly, QString* error, const QHostAddress& address) {
  stop();
  lanOnly_ = lanOnly;
  if (port < 1 || port > 65535) {
    if (error)
      *error = QStringLiteral("Unable to listen on port %1: the port must be between 1 and 65535")
                   .arg(port);
    return false;
  }
  if (!server_->listen(address, static_cast<quint16>(port))) {
    if (error)
      *error = QStringLiteral("Unable to listen on port %1: %2")
                   .arg(port)
                   .arg(listenCause(server_->serverError(), server_->errorString()));
    return false;
  }
  ownPort_ = server_->serverPort();
  addOwnPort(ownPort_);
  return true;
}

void TcpCore::stop() {
  server_->close();
  if (ownPort_ != 0) removeOwnPort(ownPort_);
  ownPort_ = 0;
  std::map<QTcpSocket*, quint64> waiting;
  waiting.swap(waiting_);
  for (const auto& [socket, ticket] : waiting) {
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
  std::map<QTcpSocket*, Client> old;
  old.swap(clients_);
  for (auto& [raw, client] : old) {
    withdrawTurn(client);
    QTcpSocket* socket = client.socket.data();
    if (!socket) continue;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
}

void TcpCore::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (lanOnly_ && !isLanAddress(socket->peerAddress().toString())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    const QHostAddress peer = peerOf(socket);
    // Each program on this machine has a share of its own: local tools do
    // not take each other's places. Which program it is, is found on the
    // lookup's thread; this one answers the others meanwhile. Past the
    // connections that may wait for it, a newcomer counts as its address.
    if (!peer.isLoopback() || waiting_.size() >= kMaxWaitingForProgram) {
      admitConnection(socket, peer.toString());
      continue;
    }
    const quint64 ticket = nextId_++;
    waiting_[socket] = ticket;
    // Its lines wait in the system until it is greeted, so that the end of
    // its input is seen only after them.
    socket->setReadBufferSize(1);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      if (waiting_.erase(socket)) socket->deleteLater();
    });
    lookup_->find({socket->peerAddress(), socket->peerPort(), socket->localAddress(),
                   socket->localPort()},
                  [handle = handle_, socket, ticket, address = peer.toString()](qint64 pid) {
                    handle->post([handle, socket, ticket, address, pid] {
                      TcpCore* core = handle->core;
                      const auto it = core->waiting_.find(socket);
                      if (it == core->waiting_.end() || it->second != ticket) return;
                      core->waiting_.erase(it);
                      QObject::disconnect(socket, nullptr, core, nullptr);
                      core->admitConnection(socket, shareKey(address, pid));
                    });
                  });
  }
}

void TcpCore::admitConnection(QTcpSocket* socket, const QString& share) {
  if (socket->state() != QAbstractSocket::ConnectedState) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Without room the connection is closed at once (accepting it keeps
  // the listening socket from firing again and again).
  const char* refusal = nullptr;
  if (!admit(share, &refusal)) {
    // Said once a minute at most, however many are refused.
    QElapsedTimer& told = refusal == kShareFull ? shareTold_ : refusalTold_;
    if (!told.isValid() || told.elapsed() > 60000) {
      if (refusal == kShareFull)
        qWarning(
            "TCP API: %s holds %d connections, the most one address may; its further "
            "ones are refused",
            qUtf8Printable(share), limits_.maxPerAddress);
      else
        qWarning(
            "TCP API: %d connections are open, the most allowed, none of them idle; "
            "further ones are refused",
            connectionCap(limits_.maxConnections));
      told.start();
    }
    socket->abort();
    socket->deleteLater();
    return;
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  enableKeepAlive(socket->socketDescriptor());
  // Bytes are taken from the system in bounded chunks; a client that floods
  // the port cannot make one read grow without limit.
  socket->setReadBufferSize(kReadChunk);
  Client& client = clients_[socket];
  client.socket = socket;
  client.address = peerOf(socket);
  client.share = share;
  client.connectedMs = clock_.elapsed();
  client.id = nextId_++;
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
  connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
    auto it = clients_.find(socket);
    if (it == clients_.end() || !it->second.backedUp) return;
    if (socket->bytesToWrite() > limits_.backedUpBytes / 2) return;
    it->second.backedUp = false;
    serve(socket);
  });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    if (const auto gone = clients_.find(socket); gone != clients_.end()) {
      withdrawTurn(gone->second);
      clients_.erase(gone);
    }
    socket->deleteLater();
  });
  reply(socket, QByteArray("VERSION OK ") + kControlProtocolVersion);
  // Lines that came while its program was looked for.
  if (socket->bytesAvailable() > 0) serve(socket);
}

bool TcpCore::admit(const QString& share, const char** refusal) {
  std::map<QString, int> perShare;
  for (const auto& [socket, client] : clients_) ++perShare[client.share];
  const int own = perShare[share];
  if (own >= std::max(1, limits_.maxPerAddress)) {
    // The share makes room from its own connections that never sent a
    // request, if one has waited long enough; others are not taken.
    QTcpSocket* silent = oldestIdle(share, true);
    if (!silent) {
      *refusal = kShareFull;
      return false;
    }
    drop(silent);
    return true;
  }
  if (static_cast<int>(clients_.size()) < connectionCap(limits_.maxConnections)) return true;
  // Full: the share holding the most gives up its oldest idle connection,
  // or, when it holds more than one beyond the newcomer's, the one quiet
  // longest even if it is in use: a few busy peers never fill every place.
  const auto most = std::max_element(perShare.begin(), perShare.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  QTcpSocket* victim = nullptr;
  if (most != perShare.end()) {
    victim = oldestIdle(most->first);
    if (!victim && most->second > own + 1) victim = quietest(most->first);
    if (!victim && most->second > own + 1) {
      // All its connections wait for answers: one waiting for a heavy
      // call's turn, the last in line, counts against its own share, not
      // the newcomer's. It is answered busy (its call did not run) and
      // closed.
      if (QTcpSocket* waiter = lastWaitingForTurn(most->first)) {
        qInfo(
            "TCP API: all %d places taken; closing a connection of %s waiting for its turn "
            "for a newcomer",
            static_cast<int>(clients_.size()), qUtf8Printable(most->first));
        closeWaitingForTurn(waiter);
        return true;
      }
    }
  }
  if (!victim) {
    *refusal = kCapFull;
    return false;
  }
  qInfo("TCP API: all %d places taken; closing a connection of %s for a newcomer",
        static_cast<int>(clients_.size()), qUtf8Printable(most->first));
  drop(victim);
  return true;
}

QTcpSocket* TcpCore::oldestIdle(const QString& share, bool silentOnly) const {
  const qint64 now = clock_.elapsed();
  QTcpSocket* best = nullptr;
  // Never-used connections rank before used ones; within each, the longest
  // waiting first. One waiting for its answer (a heavy call's turn, the GUI
  // thread) is in use however long ago it asked.
  std::pair<bool, qint64> bestRank{true, 0};
  for (const auto& [socket, client] : clients_) {
    if (client.share != share || !client.socket || client.busy) continue;
    if (silentOnly && client.lastRequestMs >= 0) continue;
    const qint64 since = client.lastRequestMs < 0 ? client.connectedMs : client.lastRequestMs;
    if (now - since < limits_.idleAfterMs) continue;
    const std::pair<bool, qint64> rank{client.lastRequestMs >= 0, since};
    if (!best || rank < bestRank) {
      best = socket;
      bestRank = rank;
    }
  }
  return best;
}

QTcpSocket* TcpCore::quietest(const QString& share) const {
  QTcpSocket* best = nullptr;
  // As for idle ones: never-used connections first, then the longest quiet.
  std::pair<bool, qint64> bestRank{true, 0};
  for (const auto& [socket, client] : clients_) {
    if (client.share != share || !client.socket || client.busy) continue;
    const qint64 since = client.lastRequestMs < 0 ? client.connectedMs : client.lastRequestMs;
    const std::pair<bool, qint64> rank{client.lastRequestMs >= 0, since};
    if (!best || rank < bestRank) {
      best = socket;
      bestRank = rank;
    }
  }
  return best;
}

void TcpCore::drop(QTcpSocket* socket) {
  if (const auto gone = clients_.find(socket); gone != clients_.end()) {
    withdrawTurn(gone->second);
    clients_.erase(gone);
  }
  QObject::disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

qint64 TcpCore::unsentBytes() const {
  qint64 total = 0;
  for (const auto& [socket, client] : clients_)
    if (client.socket) total += client.socket->bytesToWrite();
  return total;
}

void TcpCore::onAcceptError() {
  // Usually out of file descriptors: say so once and try again in a while
  // instead of spinning on the listening socket.
  if (!acceptFailed_)
    qWarning("TCP API: unable to accept a connection: %s", qUtf8Printable(server_->errorString()));
  acceptFailed_ = true;
  server_->pauseAccepting();
  QTimer::singleShot(1000, this, [this] { server_->resumeAccepting(); });
}

void TcpCore::hold(QTcpSocket* socket, Client& client) {
  // A read buffer that counts as full: Qt takes nothing more from the
  // system, so a half-close behind these lines is seen only after them.
  client.holding = true;
  socket->setReadBufferSize(std::max<qint64>(1, socket->bytesAvailable()));
}

void TcpCore::release(QTcpSocket* socket, Client& client) {
  if (!client.holding) return;
  client.holding = false;
  socket->setReadBufferSize(kReadChunk);
}

void TcpCore::serve(QTcpSocket* socket) {
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.waiting || it->second.dropping || it->second.busy)
    return;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    Client& client = it->second;
    if (!client.stash && !socket->canReadLine()) break;
    if (limits_.backedUpBytes > 0 && socket->bytesToWrite() > limits_.backedUpBytes) {
      // Served again when it has read its replies (bytesWritten).
      client.backedUp = true;
      hold(socket, client);
      socket->flush();
      return;
    }
    if (limits_.sliceMs > 0 && clock.elapsed() >= limits_.sliceMs) {
      // The event loop runs, then the next pass, no sooner than this one
      // took: one client never has more than about half of the thread.
      client.waiting = true;
      hold(socket, client);
      socket->flush();
      QTimer::singleShot(static_cast<int>(clock.elapsed()), socket, [this, socket] {
        auto next = clients_.find(socket);
        if (next == clients_.end()) return;
        next->second.waiting = false;
        serve(socket);
      });
      return;
    }
    QString text;
    if (client.stash) {
      text = *client.stash;
      client.stash.reset();
    } else {
      text = *nextLine(socket, client);
    }
    client.lastRequestMs = clock_.elapsed();
    if (refusedAsHttp(socket, text)) return;
    if (!text.isEmpty()) handleLine(socket, text);
    it = clients_.find(socket);
    if (it == clients_.end() || it->second.dropping) return;  // gone meanwhile
    if (it->second.busy) {
      // Served again when its answer comes in (resume, onGuiAnswer).
      hold(socket, it->second);
      socket->flush();
      return;
    }
  }

  // No line feed left: the rest waits for the remainder of its line.
  Client& client = it->second;
  client.pending += socket->readAll();
  if (client.pending.size() > kMaxLineBytes) {
    socket->abort();
    return;
  }
  // The replies leave now, before the system may report the end of the
  // client's input, which would close the socket with them still queued.
  socket->flush();
  // A closing socket (QUIT) ends once its last reply is written, inside the
  // flush: the client is gone then.
  it = clients_.find(socket);
  if (it == clients_.end()) return;
  release(socket, it->second);
}

std::optional<QString> TcpCore::nextLine(QTcpSocket* socket, Client& client) {
  if (!socket->canReadLine()) return std::nullopt;
  QByteArray line = client.pending + socket->readLine();
  client.pending.clear();
  line.chop(1);  // the line feed
  if (line.endsWith('\r')) line.chop(1);
  // Blanks at its end may belong to a function's last value ("Value= "), as
  // they do over HTTP: the command takes them off where they do not.
  const QString text = QString::fromUtf8(line);
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  return start == text.size() ? QString() : text.mid(start);
}

bool TcpCore::refusedAsHttp(QTcpSocket* socket, const QString& line) {
  const std::optional<QString> kind = tcp::httpLineKind(line.trimmed());
  if (!kind) return false;
  qWarning(
      "TCP API: closing the connection of %s before anything runs: it sent %s, which no "
      "controller sends (a web page can make a browser send HTTP to this port)",
      qUtf8Printable(peerOf(socket).toString()), qUtf8Printable(*kind));
  // The replies to the lines before leave first; nothing more is read.
  clients_.erase(socket);
  QObject::disconnect(socket, nullptr, this, nullptr);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
  socket->disconnectFromHost();
  return true;
}

void TcpCore::handleLine(QTcpSocket* socket, const QString& line) {
  Client& client = clients_[socket];
  if (!client.socket) client.socket = socket;
  tcp::Command command = tcp::parseCommand(line);
  const QString& name = command.name;

  switch (command.where) {
    case tcp::Where::Gui: {
      // Consecutive GUI commands go together; the first other line read
      // waits for their answers. Each is held from now: whatever it waits
      // for, it is answered within the doors' bound from here.
      const auto taken = std::chrono::steady_clock::now();
      command.takenAt = taken;
      client.guiCommands = {command};
      while (client.guiCommands.size() < kGuiBatch) {
        const std::optional<QString> next = nextLine(socket, client);
        if (!next) break;
        if (next->isEmpty()) continue;
        // Nothing of the batch runs when a line of it is HTTP.
        if (refusedAsHttp(socket, *next)) return;
        tcp::Command more = tcp::parseCommand(*next);
        if (more.where != tcp::Where::Gui) {
          client.stash = *next;
          break;
        }
        more.takenAt = taken;
        client.guiCommands.push_back(std::move(more));
      }
      sendToGui(socket, client);
      return;
    }
    case tcp::Where::Snapshot: {
      const std::shared_ptr<const ReadSnapshot> snapshot = usableSnapshot();
      if (!snapshot) {
        awaitSnapshot(socket, client, line);
        return;
      }
      if (name == QLatin1String("XML")) {
        const QByteArray body = utf8(snapshot->doc->xml) + "\r\n";
        send(socket, "XML " + QByteArray::number(body.size()) + "\r\n" + body);
      } else {
        reply(socket, "TALLY OK " + utf8(snapshot->tally));
      }
      return;
    }
    case tcp::Where::Query: {
      std::shared_ptr<const ReadSnapshot> snapshot = usableSnapshot();
      if (!snapshot) {
        awaitSnapshot(socket, client, line);
        return;
      }
      // Costly queries run on the query pool, one at a time per peer: its
      // address, and on loopback its program, so a peer that opens a new
      // connection for each costly query is still the costly peer it was.
      client.busy = true;
      runQuery("tcp " + client.share.toStdString(),
               [handle = handle_, snapshot = std::move(snapshot), query = command.arg.toStdString(),
                socket, id = client.id, alive = std::weak_ptr<int>(client.alive)] {
                 if (alive.expired()) return;
                 std::optional<std::string> value;
                 if (const XmlDoc::Node* tree = snapshot->doc->tree())
                   value = xmlText(*tree, query);
                 const QByteArray answer =
                     value ? "XMLTEXT OK " + oneLine(utf8(*value)) : QByteArray("XMLTEXT ER");
                 handle->post([handle, socket, id, answer] {
                   TcpCore* core = handle->core;
                   auto it = core->clients_.find(socket);
                   if (it == core->clients_.end() || it->second.id != id) return;
                   core->reply(socket, answer);
                   core->resume(socket, id);
                 });
               });
      return;
    }
    case tcp::Where::Here:
      break;
  }

  if (name == QLatin1String("UNSUBSCRIBE")) {
    const QString what = command.arg.toUpper();
    if (what == QLatin1String("TALLY") || what == QLatin1String("ACTS")) {
      (what == QLatin1String("TALLY") ? client.tally : client.activatorPushes) = false;
      reply(socket, "UNSUBSCRIBE OK " + what.toUtf8());
    } else {
      reply(socket, "UNSUBSCRIBE ER");
    }
  } else if (name == QLatin1String("VERSION")) {
    reply(socket, QByteArray("VERSION OK ") + kControlProtocolVersion);
  } else if (name == QLatin1String("PING")) {
    reply(socket, "PING OK PONG");
  } else if (name == QLatin1String("QUIT")) {
    reply(socket, "QUIT OK Bye");
    // Delivers what is queued, then closes; the disconnected handler may
    // remove the record at once, so nothing here touches `client` after it.
    socket->disconnectFromHost();
  } else {
    reply(socket, name.toUtf8() + " ER Unknown command");
  }
}

namespace {

// Who has a job for the GUI thread: the GUI thread, which takes it up, or
// the server, which withdraws it past its bound. Whichever comes first
// decides; a job taken up is answered when it ends, however late.
enum GuiJob : int { kGuiWaiting, kGuiTaken, kGuiWithdrawn };

bool takeUp(std::atomic<int>& job) {
  int expected = kGuiWaiting;
  return job.compare_exchange_strong(expected, kGuiTaken);
}

bool withdraw(std::atomic<int>& job) {
  int expected = kGuiWaiting;
  return job.compare_exchange_strong(expected, kGuiWithdrawn);
}

}  // namespace

namespace {

// What is left of a call's wait until `until`, none once it is over.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point until) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                    until - std::chrono::steady_clock::now()));
}

}  // namespace

void TcpCore::sendToGui(QTcpSocket* socket, Client& client) {
  client.busy = true;
  auto job = std::make_shared<std::atomic<int>>(kGuiWaiting);
  // The call is taken up before the end of its wait (the doors' bound from
  // when the door took it, whatever it waited for meanwhile) or answered
  // busy then, however late the GUI thread would come to it. The bounds'
  // timers are precise: a coarse one of 30 s fires up to 1.5 s late.
  std::chrono::milliseconds within(limits_.guiWaitMs);
  if (!client.guiCommands.empty()) {
    const tcp::Command& front = client.guiCommands.front();
    if (front.heldUntil)
      within = std::min(within, leftUntil(*front.heldUntil));
    else if (front.takenAt)
      within = std::min(within, leftUntil(*front.takenAt + doorsWholeWait()));
  }
  // A call whose wait ran out before the GUI thread's bound is answered in
  // the words of what it waited for; the others were not taken up in time.
  const char* pastWait = nullptr;
  if (within < std::chrono::milliseconds(limits_.guiWaitMs) && !client.guiCommands.empty())
    pastWait = client.guiCommands.front().pastWait;
  QTimer::singleShot(
      within, Qt::PreciseTimer, socket, [this, socket, id = client.id, job, pastWait] {
        if (!withdraw(*job)) return;
        auto it = clients_.find(socket);
        if (it == clients_.end() || it->second.id != id) return;
        // Nothing of the batch ran: each of its commands is answered so.
        bool first = true;
        for (const tcp::Command& command : std::exchange(it->second.guiCommands, {})) {
          const bool read = command.name == QLatin1String("ACTS");
          const char* words = read ? kGuiReadBusy : kGuiCallBusy;
          if (std::exchange(first, false) && pastWait)
            words = pastWait;
          else
            noteHeldBusy("TCP", read);
          reply(socket, command.name.toUtf8() + " ER " + words);
        }
        resume(socket, id);
      });
  queueCall(
      QCoreApplication::instance(),
      [handle = handle_, socket, id = client.id, commands = client.guiCommands,
       sliceMs = limits_.sliceMs, caller = client.share.toStdString(), job] {
        if (!takeUp(*job)) return;
        // What the calls start takes this client's turns (a macro's steps).
        const TurnsOf callers(caller);
        tcp::GuiAnswer answer = tcp::runOnGuiThread(commands, sliceMs);
        handle->post([handle, socket, id, answer = std::move(answer)] {
          handle->core->onGuiAnswer(socket, id, answer);
        });
      });
}

void TcpCore::onGuiAnswer(QTcpSocket* socket, quint64 id, const tcp::GuiAnswer& answer) {
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.id != id) return;
  Client& client = it->second;
  if (answer.tally) {
    client.tally = *answer.tally;
    client.lastTally = answer.tallySent;
  }
  if (answer.acts) client.activatorPushes = *answer.acts;
  send(socket, answer.replies);
  it = clients_.find(socket);
  if (it == clients_.end() || it->second.dropping) return;
  auto& commands = it->second.guiCommands;
  commands.erase(commands.begin(),
                 commands.begin() + std::min<std::ptrdiff_t>(answer.done, commands.size()));
  if (answer.later) {
    // The client's next commands wait for the answer of the last one run;
    // so does the next heavy call of any caller, as the turn goes with it.
    answer.later->whenDone(
        [handle = handle_, socket, id, turn = answer.laterTurn](const std::string& error) {
          handle->post([handle, socket, id, error, turn] {
            TcpCore* core = handle->core;
            auto found = core->clients_.find(socket);
            if (found == core->clients_.end() || found->second.id != id) return;
            core->reply(socket, error.empty()
                                    ? QByteArray("FUNCTION OK Completed")
                                    : "FUNCTION ER " + oneLine(QByteArray::fromStdString(error)));
            found = core->clients_.find(socket);
            if (found == core->clients_.end() || found->second.dropping) return;
            if (!found->second.guiCommands.empty())
              core->sendToGui(socket, found->second);
            else
              core->resume(socket, id);
          });
        });
    // Work with a bound of its own (a save the writer has not reached) is
    // answered past it, busy or under way, whatever the writer does.
    if (const auto deadline = answer.later->deadline()) {
      const auto left = std::max(std::chrono::milliseconds(0),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                     *deadline - std::chrono::steady_clock::now()));
      QTimer::singleShot(left, Qt::PreciseTimer, socket,
                         [later = answer.later] { later->giveUp(); });
    }
    return;
  }
  if (answer.needsTurn && !commands.empty()) {
    awaitTurn(socket, it->second);
    return;
  }
  if (answer.preparing && !commands.empty()) {
    // The function's slow work runs on the preparing thread; the client,
    // and only it, waits for it before the function runs.
    commands.front().prepared = answer.preparing;
    answer.preparing->start([handle = handle_, socket, id] {
      handle->post([handle, socket, id] {
        TcpCore* core = handle->core;
        auto client = core->clients_.find(socket);
        if (client == core->clients_.end() || client->second.id != id || client->second.dropping)
          return;
        core->sendToGui(socket, client->second);
      });
    });
    return;
  }
  if (answer.heldUntil && !commands.empty()) {
    // Only this client waits for the writer; it is tried again once the
    // checkpoints are written, and answered busy here once its wait is
    // over, whatever holds the GUI thread then: the call has not run.
    commands.front().heldUntil = answer.heldUntil;
    commands.front().pastWait = kCheckpointBusy;
    const auto left = leftUntil(*answer.heldUntil);
    const std::uint64_t wait = ++it->second.writerWait;
    // The look is a visit to the GUI thread of its own, with the same bound
    // when that comes before the wait's end.
    auto job = std::make_shared<std::atomic<int>>(kGuiWaiting);
    if (std::chrono::milliseconds(limits_.guiWaitMs) < left)
      QTimer::singleShot(limits_.guiWaitMs, Qt::PreciseTimer, socket,
                         [this, socket, id, job, wait] {
                           if (!withdraw(*job)) return;
                           auto found = clients_.find(socket);
                           if (found == clients_.end() || found->second.id != id ||
                               found->second.writerWait != wait)
                             return;
                           found->second.writerWait = 0;
                           noteHeldBusy("TCP", false);
                           refuseTurn(socket, found->second, kGuiCallBusy);
                         });
    QTimer::singleShot(left, Qt::PreciseTimer, socket, [this, socket, id, job, wait] {
      withdraw(*job);  // a look not taken up yet is not taken up
      auto found = clients_.find(socket);
      if (found == clients_.end() || found->second.id != id || found->second.writerWait != wait)
        return;
      found->second.writerWait = 0;
      refuseTurn(socket, found->second, kCheckpointBusy);
    });
    queueCall(QCoreApplication::instance(), [handle = handle_, socket, id, left, job, wait] {
      if (!takeUp(*job)) return;
      whenCheckpointsWritten(
          [handle, socket, id, wait] {
            handle->post([handle, socket, id, wait] {
              TcpCore* core = handle->core;
              auto client = core->clients_.find(socket);
              if (client == core->clients_.end() || client->second.id != id ||
                  client->second.dropping || client->second.writerWait != wait)
                return;
              client->second.writerWait = 0;
              core->sendToGui(socket, client->second);
            });
          },
          left);
    });
    return;
  }
  if (!commands.empty()) {
    sendToGui(socket, it->second);
    return;
  }
  resume(socket, id);
}

void TcpCore::awaitTurn(QTcpSocket* socket, Client& client) {
  const quint64 id = client.id;
  client.turnTicket = CallTurns::get().request(
      client.share.toStdString(), [handle = handle_, socket, id](std::shared_ptr<CallTurn> turn) {
        // Where the server or the client went meanwhile, the turn is let go
        // with the callback, and goes to the next caller.
        handle->post([handle, socket, id, turn = std::move(turn)]() mutable {
          TcpCore* core = handle->core;
          auto found = core->clients_.find(socket);
          if (found == core->clients_.end() || found->second.id != id || found->second.dropping)
            return;
          Client& client = found->second;
          client.turnTicket = 0;
          if (client.guiCommands.empty()) return;
          client.guiCommands.front().turn = std::move(turn);
          core->sendToGui(socket, client);
        });
      });
  if (client.turnTicket != 0) {
    // Past the longest wait the call is answered busy and does not run: the
    // turn's own bound, within what is left of the call's whole wait (one
    // that waited for the writer before waits no longer than its bound in
    // all).
    tcp::Command& command = client.guiCommands.front();
    if (!command.heldUntil)
      command.heldUntil =
          command.takenAt.value_or(std::chrono::steady_clock::now()) + doorsWholeWait();
    command.pastWait = kTurnWaitBusy;
    const auto wait = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(turnWaitMs()),
                                                          leftUntil(*command.heldUntil));
    QTimer::singleShot(wait, Qt::PreciseTimer, socket,
                       [this, socket, id, ticket = client.turnTicket] {
                         auto found = clients_.find(socket);
                         if (found == clients_.end() || found->second.id != id ||
                             found->second.turnTicket != ticket)
                           return;
                         // Granted meanwhile: the grant is on its way to this thread.
                         if (!CallTurns::get().withdraw(ticket)) return;
                         found->second.turnTicket = 0;
                         refuseTurn(socket, found->second, kTurnWaitBusy);
                       });
    return;
  }
  // Too many heavy calls wait: this one is answered at once and not run.
  refuseTurn(socket, client, kTurnsBusy);
}

void TcpCore::refuseTurn(QTcpSocket* socket, Client& client, const char* words) {
  const quint64 id = client.id;
  reply(socket, QByteArray("FUNCTION ER ") + words);
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.id != id || it->second.dropping) return;
  auto& commands = it->second.guiCommands;
  if (!commands.empty()) commands.erase(commands.begin());
  if (!commands.empty())
    sendToGui(socket, it->second);
  else
    resume(socket, id);
}

void TcpCore::closeWaitingForTurn(QTcpSocket* socket) {
  const auto it = clients_.find(socket);
  if (it == clients_.end()) return;
  withdrawTurn(it->second);
  reply(socket, QByteArray("FUNCTION ER ") + kTurnWaitBusy);
  // A grant on its way finds no client and lets the turn go; the reply
  // leaves before the connection closes.
  clients_.erase(it);
  QObject::disconnect(socket, nullptr, this, nullptr);
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
  socket->disconnectFromHost();
}

QTcpSocket* TcpCore::lastWaitingForTurn(const QString& share) const {
  QTcpSocket* last = nullptr;
  std::uint64_t ticket = 0;
  for (const auto& [socket, client] : clients_)
    if (client.share == share && client.socket && client.turnTicket > ticket) {
      last = socket;
      ticket = client.turnTicket;
    }
  return last;
}

void TcpCore::withdrawTurn(Client& client) {
  if (client.turnTicket == 0) return;
  CallTurns::get().withdraw(client.turnTicket);
  client.turnTicket = 0;
}

void TcpCore::awaitSnapshot(QTcpSocket* socket, Client& client, const QString& line) {
  client.stash = line;
  client.busy = true;
  auto job = std::make_shared<std::atomic<int>>(kGuiWaiting);
  QTimer::singleShot(
      limits_.guiWaitMs, Qt::PreciseTimer, socket, [this, socket, id = client.id, job] {
        if (!withdraw(*job)) return;
        auto it = clients_.find(socket);
        if (it == clients_.end() || it->second.id != id || !it->second.stash) return;
        const QString name = tcp::parseCommand(*std::exchange(it->second.stash, std::nullopt)).name;
        noteHeldBusy("TCP", true);
        reply(socket, name.toUtf8() + " ER " + kGuiReadBusy);
        resume(socket, id);
      });
  queueCall(QCoreApplication::instance(), [handle = handle_, socket, id = client.id, job] {
    if (!takeUp(*job)) return;
    publishSnapshot();
    handle->post([handle, socket, id] { handle->core->resume(socket, id); });
  });
}

void TcpCore::resume(QTcpSocket* socket, quint64 id) {
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.id != id) return;
  it->second.busy = false;
  serve(socket);
}

void TcpCore::onTally(const QString& tally) {
  const QByteArray line = "TALLY OK " + tally.toUtf8();
  // The first push after a subscription can bring the tally its answer
  // told already (the answer read the state before a frame took it up):
  // that one is not sent again.
  std::vector<QTcpSocket*> targets;
  for (auto& [socket, client] : clients_) {
    if (!client.tally) continue;
    const bool told = client.lastTally == line;
    // The line can share its bytes with the GUI thread's answer, which that
    // thread lets go of on its own. Assigning an empty one drops this hold
    // through the count in Qt's header, where ThreadSanitizer sees it;
    // QByteArray::clear() drops it inside Qt's library, out of its sight,
    // so the free that follows would look unordered with the GUI's drop.
    client.lastTally = QByteArray();
    if (!told) targets.push_back(client.socket.data());
  }
  for (QTcpSocket* socket : targets) reply(socket, line);
}

void TcpCore::onActivatorChanged(const QString& name, int index, const QString& value) {
  QByteArray line = "ACTS OK " + name.toUtf8();
  if (index != 0) line += ' ' + QByteArray::number(index);
  line += ' ' + value.toUtf8();
  std::vector<QTcpSocket*> targets;
  for (const auto& [socket, client] : clients_)
    if (client.activatorPushes) targets.push_back(client.socket.data());
  for (QTcpSocket* socket : targets) reply(socket, line);
}

void TcpCore::reply(QTcpSocket* socket, const QByteArray& line) { send(socket, line + "\r\n"); }

void TcpCore::send(QTcpSocket* socket, const QByteArray& data) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  auto it = clients_.find(socket);
  if (it != clients_.end() && it->second.dropping) return;
  if (socket->bytesToWrite() > unsentShare(limits_, static_cast<qsizetype>(clients_.size()))) {
    // Said once per client: the replies that follow are not sent either.
    if (it != clients_.end()) it->second.dropping = true;
    qWarning("TCP API: client not reading, disconnecting %s (%lld bytes held for it)",
             qUtf8Printable(socket->peerAddress().toString()),
             static_cast<long long>(socket->bytesToWrite()));
    // Never abort inside a send: the caller may be walking the clients.
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
    return;
  }
  socket->write(data);
}

}  // namespace brv::net
