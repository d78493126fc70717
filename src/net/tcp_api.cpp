#include "net/tcp_api.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "net/addresses.h"
#include "net/api.h"
#include "net/request_params.h"

namespace brv::net {

namespace {

constexpr const char* kVersion = "29.0.0.49";

// Line breaks inside a reply value would end the reply early.
QByteArray oneLine(QByteArray text) {
  text.replace('\r', ' ');
  text.replace('\n', ' ');
  return text;
}

QByteArray utf8(const std::string& s) {
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Bytes taken from the system per client at a time.
constexpr qint64 kReadChunk = 256 * 1024;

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

TcpApi::TcpApi(QObject* parent) : QObject(parent) {
  clock_.start();
  connect(&server_, &QTcpServer::newConnection, this, &TcpApi::onConnection);
  connect(&server_, &QTcpServer::acceptError, this, &TcpApi::onAcceptError);
  connect(&Engine::get(), &Engine::tallyChanged, this, &TcpApi::onTally);
  connect(&Engine::get(), &Engine::activatorChanged, this, &TcpApi::onActivatorChanged);
}

TcpApi::~TcpApi() { stop(); }

bool TcpApi::start(int port, bool lanOnly, QString* error, const QHostAddress& address) {
  stop();
  lanOnly_ = lanOnly;
  if (port < 1 || port > 65535) {
    if (error)
      *error = QStringLiteral("Unable to listen on port %1: the port must be between 1 and 65535")
                   .arg(port);
    return false;
  }
  if (!server_.listen(address, static_cast<quint16>(port))) {
    if (error)
      *error =
          QStringLiteral("Unable to listen on port %1: %2").arg(port).arg(server_.errorString());
    return false;
  }
  return true;
}

void TcpApi::stop() {
  server_.close();
  std::map<QTcpSocket*, Client> old;
  old.swap(clients_);
  for (auto& [raw, client] : old) {
    QTcpSocket* socket = client.socket.data();
    if (!socket) continue;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
}

void TcpApi::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    if (lanOnly_ && !isLanAddress(socket->peerAddress().toString())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Without room the connection is closed at once (accepting it keeps
    // the listening socket from firing again and again).
    const QHostAddress peer = peerOf(socket);
    const char* refusal = nullptr;
    if (!admit(peer, &refusal)) {
      // Said once a minute at most, however many are refused.
      QElapsedTimer& told = refusal == kShareFull ? shareTold_ : refusalTold_;
      if (!told.isValid() || told.elapsed() > 60000) {
        if (refusal == kShareFull)
          qWarning("TCP API: %s holds %d connections, the most one address may; its further "
                   "ones are refused",
                   qUtf8Printable(peer.toString()), limits_.maxPerAddress);
        else
          qWarning("TCP API: %d connections are open, the most allowed, none of them idle; "
                   "further ones are refused",
                   connectionCap(limits_.maxConnections));
        told.start();
      }
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    enableKeepAlive(socket->socketDescriptor());
    // Bytes are taken from the system in bounded chunks; a client that floods
    // the port cannot make one read grow without limit.
    socket->setReadBufferSize(kReadChunk);
    Client& client = clients_[socket];
    client.socket = socket;
    client.address = peer;
    client.connectedMs = clock_.elapsed();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
      auto it = clients_.find(socket);
      if (it == clients_.end() || !it->second.backedUp) return;
      if (socket->bytesToWrite() > limits_.backedUpBytes / 2) return;
      it->second.backedUp = false;
      serve(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      clients_.erase(socket);
      socket->deleteLater();
    });
    reply(socket, QByteArray("VERSION OK ") + kVersion);
  }
}

bool TcpApi::admit(const QHostAddress& peer, const char** refusal) {
  std::map<QString, int> perAddress;
  for (const auto& [socket, client] : clients_) ++perAddress[client.address.toString()];
  const int share = std::max(1, limits_.maxPerAddress);
  if (perAddress[peer.toString()] >= share) {
    *refusal = kShareFull;
    return false;
  }
  if (static_cast<int>(clients_.size()) < connectionCap(limits_.maxConnections)) return true;
  // Full: the address holding the most gives up its oldest idle connection.
  const auto most = std::max_element(perAddress.begin(), perAddress.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  QTcpSocket* victim = most == perAddress.end() ? nullptr : oldestIdle(QHostAddress(most->first));
  if (!victim) {
    *refusal = kCapFull;
    return false;
  }
  qInfo("TCP API: all %d places taken; closing an idle connection of %s for a newcomer",
        static_cast<int>(clients_.size()), qUtf8Printable(most->first));
  drop(victim);
  return true;
}

QTcpSocket* TcpApi::oldestIdle(const QHostAddress& peer) const {
  const qint64 now = clock_.elapsed();
  QTcpSocket* best = nullptr;
  // Never-used connections rank before used ones; within each, the longest
  // waiting first.
  std::pair<bool, qint64> bestRank{true, 0};
  for (const auto& [socket, client] : clients_) {
    if (client.address != peer || !client.socket) continue;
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

void TcpApi::drop(QTcpSocket* socket) {
  clients_.erase(socket);
  QObject::disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

qint64 TcpApi::unsentBytes() const {
  qint64 total = 0;
  for (const auto& [socket, client] : clients_)
    if (client.socket) total += client.socket->bytesToWrite();
  return total;
}

void TcpApi::onAcceptError() {
  // Usually out of file descriptors: say so once and try again in a while
  // instead of spinning on the listening socket.
  if (!acceptFailed_)
    qWarning("TCP API: unable to accept a connection: %s", qUtf8Printable(server_.errorString()));
  acceptFailed_ = true;
  server_.pauseAccepting();
  QTimer::singleShot(1000, this, [this] { server_.resumeAccepting(); });
}

void TcpApi::hold(QTcpSocket* socket, Client& client) {
  // A read buffer that counts as full: Qt takes nothing more from the
  // system, so a half-close behind these lines is seen only after them.
  client.holding = true;
  socket->setReadBufferSize(std::max<qint64>(1, socket->bytesAvailable()));
}

void TcpApi::release(QTcpSocket* socket, Client& client) {
  if (!client.holding) return;
  client.holding = false;
  socket->setReadBufferSize(kReadChunk);
}

void TcpApi::serve(QTcpSocket* socket) {
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.waiting || it->second.dropping) return;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    Client& client = it->second;
    if (!socket->canReadLine()) break;
    if (limits_.backedUpBytes > 0 && socket->bytesToWrite() > limits_.backedUpBytes) {
      // Served again when it has read its replies (bytesWritten).
      client.backedUp = true;
      hold(socket, client);
      socket->flush();
      return;
    }
    if (limits_.sliceMs > 0 && clock.elapsed() >= limits_.sliceMs) {
      // The event loop runs, then the next pass, no sooner than this one
      // took: one client never has more than about half of the GUI thread.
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
    QByteArray line = client.pending + socket->readLine();
    client.pending.clear();
    line.chop(1);  // the line feed
    if (line.endsWith('\r')) line.chop(1);
    const QString text = QString::fromUtf8(line).trimmed();
    client.lastRequestMs = clock_.elapsed();
    if (!text.isEmpty()) handleLine(socket, text);
    it = clients_.find(socket);
    if (it == clients_.end() || it->second.dropping) return;  // gone meanwhile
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
  release(socket, client);
}

void TcpApi::handleLine(QTcpSocket* socket, const QString& line) {
  const qsizetype space = line.indexOf(QLatin1Char(' '));
  const QString command = (space < 0 ? line : line.left(space)).toUpper();
  const QString arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
  Client& client = clients_[socket];
  if (!client.socket) client.socket = socket;

  if (command == QLatin1String("FUNCTION")) {
    const qsizetype sep = arg.indexOf(QLatin1Char(' '));
    FunctionCall call((sep < 0 ? arg : arg.left(sep)).toStdString());
    if (sep >= 0) parseQuery(arg.mid(sep + 1).trimmed().toStdString(), call);
    const api::Reply r = api::function(call);
    if (r.status == 200)
      reply(socket, "FUNCTION OK Completed");
    else
      reply(socket, "FUNCTION ER " + oneLine(utf8(r.body)));
  } else if (command == QLatin1String("XML")) {
    const QByteArray body = utf8(api::xml()) + "\r\n";
    send(socket, "XML " + QByteArray::number(body.size()) + "\r\n" + body);
  } else if (command == QLatin1String("XMLTEXT")) {
    if (const auto value = api::xmlText(arg.toStdString()))
      reply(socket, "XMLTEXT OK " + oneLine(utf8(*value)));
    else
      reply(socket, "XMLTEXT ER");
  } else if (command == QLatin1String("TALLY")) {
    reply(socket, "TALLY OK " + utf8(api::tally()));
  } else if (command == QLatin1String("SUBSCRIBE")) {
    const QString what = arg.toUpper();
    if (what == QLatin1String("TALLY")) {
      client.tally = true;
      reply(socket, "SUBSCRIBE OK TALLY");
      reply(socket, "TALLY OK " + utf8(api::tally()));
    } else if (what == QLatin1String("ACTS")) {
      client.activatorPushes = true;
      reply(socket, "SUBSCRIBE OK ACTS");
    } else {
      reply(socket, "SUBSCRIBE ER");
    }
  } else if (command == QLatin1String("UNSUBSCRIBE")) {
    const QString what = arg.toUpper();
    if (what == QLatin1String("TALLY") || what == QLatin1String("ACTS")) {
      (what == QLatin1String("TALLY") ? client.tally : client.activatorPushes) = false;
      reply(socket, "UNSUBSCRIBE OK " + what.toUtf8());
    } else {
      reply(socket, "UNSUBSCRIBE ER");
    }
  } else if (command == QLatin1String("ACTS")) {
    const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
      reply(socket, "ACTS ER");
      return;
    }
    bool ok = false;
    int index = parts.size() > 1 ? parts[1].toInt(&ok, 10) : 0;
    if (!ok) index = 0;
    if (const auto value = api::activatorValue(parts[0].toStdString(), index)) {
      QByteArray line = "ACTS OK " + parts[0].toUtf8();
      if (index != 0) line += ' ' + QByteArray::number(index);
      reply(socket, line + ' ' + utf8(*value));
    } else {
      reply(socket, "ACTS ER " + oneLine(arg.toUtf8()));
    }
  } else if (command == QLatin1String("VERSION")) {
    reply(socket, QByteArray("VERSION OK ") + kVersion);
  } else if (command == QLatin1String("PING")) {
    reply(socket, "PING OK PONG");
  } else if (command == QLatin1String("QUIT")) {
    reply(socket, "QUIT OK Bye");
    // Delivers what is queued, then closes; the disconnected handler may
    // remove the record at once, so nothing here touches `client` after it.
    socket->disconnectFromHost();
  } else {
    reply(socket, command.toUtf8() + " ER Unknown command");
  }
}

void TcpApi::onTally(const QString& tally) {
  const QByteArray line = "TALLY OK " + tally.toUtf8();
  std::vector<QTcpSocket*> targets;
  for (const auto& [socket, client] : clients_)
    if (client.tally) targets.push_back(client.socket.data());
  for (QTcpSocket* socket : targets) reply(socket, line);
}

void TcpApi::onActivatorChanged(const QString& name, int index, const QString& value) {
  QByteArray line = "ACTS OK " + name.toUtf8();
  if (index != 0) line += ' ' + QByteArray::number(index);
  line += ' ' + value.toUtf8();
  std::vector<QTcpSocket*> targets;
  for (const auto& [socket, client] : clients_)
    if (client.activatorPushes) targets.push_back(client.socket.data());
  for (QTcpSocket* socket : targets) reply(socket, line);
}

void TcpApi::reply(QTcpSocket* socket, const QByteArray& line) { send(socket, line + "\r\n"); }

void TcpApi::send(QTcpSocket* socket, const QByteArray& data) {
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
