#include "call/https_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/remote_address.h"
#include "net/limits.h"

namespace brv::call {

namespace {

constexpr int kLifeMs = 30000;

class Listener : public QTcpServer {
 public:
  explicit Listener(std::function<void(QSslSocket*)> onSocket, QObject* parent)
      : QTcpServer(parent), onSocket_(std::move(onSocket)) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
      delete socket;
      return;
    }
    onSocket_(socket);
  }

 private:
  std::function<void(QSslSocket*)> onSocket_;
};

// What the server keeps of one connection; a child of its socket.
class Conn : public QObject {
 public:
  explicit Conn(QObject* parent) : QObject(parent) {}
  int mode = 0;  // 0 unknown, 1 TLS, 2 plain HTTP
  QByteArray buffer;
  bool done = false;
  bool headDone = false;  // its request head arrived
  QString peer;
  quint64 order = 0;  // accepted as the order-th connection
};

quint64 nextOrder = 0;

}  // namespace

HttpsServer::HttpsServer(QObject* parent) : QObject(parent) {}

HttpsServer::~HttpsServer() { stop(); }

void HttpsServer::route(const QByteArray& path, Handler handler) {
  routes_[path] = std::move(handler);
}

bool HttpsServer::start(quint16 port, const QSslCertificate& certificate, const QSslKey& key,
                        const QString& root, QString* error) {
  stop();
  if (!QSslSocket::supportsSsl()) {
    if (error) *error = "TLS is not available (" + QSslSocket::activeBackend() + ")";
    return false;
  }
  certificate_ = certificate;
  key_ = key;
  root_ = QDir::cleanPath(root);
  auto* listener = new Listener([this](QSslSocket* socket) { accept(socket); }, this);
  if (!listener->listen(QHostAddress::Any, port)) {
    if (error)
      *error = listener->serverError() == QAbstractSocket::AddressInUseError
                   ? QStringLiteral("port %1 is taken by another program").arg(port)
                   : listener->errorString();
    delete listener;
    return false;
  }
  listener_ = listener;
  port_ = listener->serverPort();
  addOwnPort(port_);
  return true;
}

void HttpsServer::stop() {
  if (!listener_) return;
  listener_->close();
  // The sockets are children of the listener and go with it; their
  // destroyed notices keep the counts right.
  delete listener_;
  listener_ = nullptr;
  removeOwnPort(port_);
  port_ = 0;
}

QSslSocket* HttpsServer::oldestWaiting(const QString& peer) const {
  QSslSocket* best = nullptr;
  quint64 bestOrder = 0;
  for (const auto& [socket, state] : conns_) {
    const auto* conn = static_cast<const Conn*>(state);
    if (conn->peer != peer || conn->headDone) continue;
    if (!best || conn->order < bestOrder) {
      best = socket;
      bestOrder = conn->order;
    }
  }
  return best;
}

void HttpsServer::accept(QSslSocket* socket) {
  const QString peer = socket->peerAddress().toString();
  const auto held = perAddress_.find(peer);
  const int own = held == perAddress_.end() ? 0 : held->second;
  const auto refuse = [socket] {
    socket->abort();
    socket->deleteLater();
  };
  if (own >= net::kDefaultMaxPerAddress) return refuse();
  if (open_ >= net::connectionCap(kMaxCallConnections)) {
    const auto most = std::max_element(
        perAddress_.begin(), perAddress_.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    QSslSocket* victim =
        most != perAddress_.end() && most->second > own + 1 ? oldestWaiting(most->first) : nullptr;
    if (!victim) return refuse();
    // Its destroyed notice gives its place back at once.
    victim->abort();
    delete victim;
  }
  ++open_;
  ++perAddress_[peer];
  connect(socket, &QObject::destroyed, this, [this, peer, socket] {
    --open_;
    conns_.erase(socket);
    if (--perAddress_[peer] <= 0) perAddress_.erase(peer);
  });
  auto* conn = new Conn(socket);
  conn->peer = peer;
  conn->order = ++nextOrder;
  conns_[socket] = conn;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(certificate_);
  tls.setPrivateKey(key_);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  socket->setSslConfiguration(tls);
  connect(socket, &QSslSocket::readyRead, this, [this, socket, conn] {
    onData(socket, conn);
  });
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError>&) {
    socket->ignoreSslErrors();
  });
  connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
    if (socket->state() != QAbstractSocket::ConnectedState) socket->deleteLater();
  });
  QTimer::singleShot(kLifeMs, Qt::CoarseTimer, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  // A peer that trickles its handshake or head holds no place for long.
  QTimer::singleShot(headTimeoutMs_, socket, [socket, conn] {
    if (conn->headDone) return;
    socket->abort();
    socket->deleteLater();
  });
}

void HttpsServer::onData(QSslSocket* socket, QObject* state) {
  auto* conn = static_cast<Conn*>(state);
  if (conn->done) return;
  if (conn->mode == 0) {
    char first = 0;
    if (socket->peek(&first, 1) < 1) return;
    if (first == 0x16) {  // a TLS handshake record
      conn->mode = 1;
      socket->startServerEncryption();
      return;
    }
    conn->mode = 2;
  }
  // Never more than a header block and a body can need.
  const qint64 room = kMaxHeaderBytes + 4 + kMaxBodyBytes - conn->buffer.size();
  conn->buffer += socket->read(std::max<qint64>(room, 1));
  const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
  const auto refuse = [&](int status, const QByteArray& text) {
    conn->done = true;
    HttpReply(socket).send(status, "text/plain", text);
  };
  if (end < 0) {
    if (conn->buffer.size() > kMaxHeaderBytes) refuse(400, "Bad request");
    return;
  }
  HttpRequest request;
  if (end > kMaxHeaderBytes || !parseHead(conn->buffer.left(end), request))
    return refuse(400, "Bad request");
  conn->headDone = true;
  if (conn->mode == 2) {
    conn->done = true;
    // To the address the request came in on, never to the host the request
    // names: a forged Host would send the guest elsewhere.
    socket->write(redirectResponse(ownAuthority(*socket, port_), request.rawPath, port_));
    socket->disconnectFromHost();
    return;
  }
  bool number = false;
  const qint64 length = request.headers.value("content-length").toLongLong(&number);
  if (number && (length > kMaxBodyBytes || length < 0)) return refuse(413, "Payload too large");
  const qint64 want = number ? length : 0;
  if (conn->buffer.size() - (end + 4) < want) return;
  request.body = conn->buffer.mid(end + 4, want);
  request.peer = socket->peerAddress().toString();
  conn->buffer.clear();
  conn->done = true;
  dispatch(socket, request);
}

void HttpsServer::dispatch(QSslSocket* socket, const HttpRequest& request) {
  const bool head = request.method == "HEAD";
  auto reply = std::make_shared<HttpReply>(socket, head);
  if (request.method == "GET" || head) return serveFile(request, reply);
  if (request.method != "POST") return reply->send(405, "text/plain", "Method not allowed");
  const auto it = routes_.find(request.path);
  if (it == routes_.end()) return reply->send(404, "text/plain", "Not found");
  try {
    it->second(request, reply);
  } catch (const std::exception& e) {
    const nlohmann::json body = {{"ok", false}, {"error", e.what()}};
    sendJson(*reply, 500, QByteArray::fromStdString(body.dump(-1, ' ', false,
                                                              nlohmann::json::error_handler_t::replace)));
  }
}

void HttpsServer::serveFile(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply) {
  const QString full = fileFor(root_, request.path);
  if (full.isEmpty()) return reply->send(403, "text/plain", "Forbidden");
  QFile file(full);
  if (!QFileInfo(full).isFile() || !file.open(QIODevice::ReadOnly))
    return reply->send(404, "text/plain", "Not found");
  reply->send(200, contentTypeOf(full), file.readAll());
}

}  // namespace brv::call
