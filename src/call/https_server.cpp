#include "call/https_server.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "app/queued_call.h"
#include "app/remote_address.h"
#include "net/http/connection_shares.h"
#include "net/http/http_limits.h"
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
  ~Conn() override { bodyArrived(); }
  // Counts it among the connections whose body is arriving, once.
  void bodyArriving(std::atomic<int>& counter) {
    if (bodies) return;
    bodies = &counter;
    ++*bodies;
  }
  void bodyArrived() {
    if (bodies) --*bodies;
    bodies = nullptr;
  }
  std::atomic<int>* bodies = nullptr;
  int mode = 0;  // 0 unknown, 1 TLS, 2 plain HTTP
  QByteArray buffer;
  bool done = false;
  bool headDone = false;  // its request head arrived
  bool whole = false;     // its whole request (head and body) arrived
  int id = 0;             // its name in the shares
  // Its deadlines from its acceptance: its head, its whole request, its life.
  QElapsedTimer age;
  int headMs = 0;
  int requestMs = 0;
  QTimer deadline{this};
};

// Ends the connection past a deadline it has not met, else waits for the
// next one.
void checkDeadlines(QSslSocket* socket, Conn* conn) {
  const qint64 now = conn->age.elapsed();
  qint64 next = kLifeMs;
  if (!conn->headDone) next = std::min<qint64>(next, conn->headMs);
  if (!conn->whole) next = std::min<qint64>(next, conn->requestMs);
  if (now >= next) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  conn->deadline.start(static_cast<int>(next - now));
}

}  // namespace

// The connections' side of the server, on its own thread: the listener,
// the sockets and their records, the files.
class HttpsServer::Worker : public QObject {
 public:
  Worker(HttpsServer* server, std::shared_ptr<Shared> shared, std::set<QByteArray> routes)
      : server_(server),
        shared_(std::move(shared)),
        routes_(std::move(routes)),
        busyTimer_(new QTimer(this)) {
    busyTimer_->setSingleShot(true);
    connect(busyTimer_, &QTimer::timeout, this, [this] { tellBusy(); });
  }
  ~Worker() override { stop(); }

  bool start(quint16 port, const QSslCertificate& certificate, const QSslKey& key,
             const QString& root, QString* error, quint16* listening);
  void stop();

 private:
  void accept(QSslSocket* socket);
  // `state` is the connection's own record, a child of the socket.
  void onData(QSslSocket* socket, QObject* state);
  void dispatch(QSslSocket* socket, const HttpRequest& request);
  void serveFile(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);
  // Its whole request arrived: it is ended for a newcomer no more.
  void requestArrived(Conn* conn);
  // Ends the connection whose place a newcomer takes (ConnectionShares::
  // takeOldestWaiting); false when there is none to end.
  bool makeRoom();
  // A route's request its handler did not take up in time: answered busy,
  // and counted for the log.
  void answerBusy(const std::shared_ptr<HttpReply>& reply, const HttpRequest& request);
  void tellBusy();

  QPointer<HttpsServer> server_;
  std::shared_ptr<Shared> shared_;
  std::set<QByteArray> routes_;
  QTcpServer* listener_ = nullptr;
  QSslCertificate certificate_;
  QSslKey key_;
  QString root_;
  quint16 port_ = 0;
  // The connections open by address, the same rule as the web API's: each
  // address holds at most its share, and with every place taken the
  // address holding the most gives up its oldest connection whose request
  // has not all arrived.
  net::http::ConnectionShares shares_;
  std::map<int, QSslSocket*> byId_;
  int nextId_ = 0;
  // Busy answers for the log: a line a second at most, with how many.
  int busyUntold_ = 0;
  QString busyLast_;
  qint64 busyToldMs_ = 0;
  QTimer* busyTimer_;  // a child: it moves to the worker's thread with it
};

HttpsServer::Shared::Shared() : guiWaitMs(net::kGuiWaitMs) {}

HttpsServer::HttpsServer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {}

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
  std::set<QByteArray> paths;
  for (const auto& [path, handler] : routes_) paths.insert(path);
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("call web"));
  worker_ = new Worker(this, shared_, std::move(paths));
  worker_->moveToThread(thread_);
  thread_->start();
  bool started = false;
  quint16 listening = 0;
  QString why;
  callAndWait(worker_,
              [&] { started = worker_->start(port, certificate, key, root, &why, &listening); });
  if (!started) {
    if (error) *error = why;
    stop();
    return false;
  }
  port_ = listening;
  addOwnPort(port_);
  return true;
}

void HttpsServer::stop() {
  if (!thread_) return;
  // The worker goes on its own thread, and its sockets with it.
  callAndWait(worker_, [worker = worker_] { delete worker; });
  worker_ = nullptr;
  thread_->quit();
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  if (port_ != 0) removeOwnPort(port_);
  port_ = 0;
}

void HttpsServer::runRoute(const QByteArray& path, const HttpRequest& request,
                           const std::shared_ptr<HttpReply>& reply) {
  const auto it = routes_.find(path);
  if (it == routes_.end()) return reply->send(404, "text/plain", "Not found");
  try {
    it->second(request, reply);
  } catch (const std::exception& e) {
    const nlohmann::json body = {{"ok", false}, {"error", e.what()}};
    sendJson(*reply, 500,
             QByteArray::fromStdString(
                 body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  }
}

bool HttpsServer::Worker::start(quint16 port, const QSslCertificate& certificate,
                                const QSslKey& key, const QString& root, QString* error,
                                quint16* listening) {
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
  *listening = port_;
  return true;
}

void HttpsServer::Worker::stop() {
  if (!listener_) return;
  listener_->close();
  // The sockets are children of the listener and go with it; their
  // destroyed notices keep the counts right.
  delete listener_;
  listener_ = nullptr;
  port_ = 0;
}

void HttpsServer::Worker::requestArrived(Conn* conn) {
  conn->whole = true;
  conn->bodyArrived();
  shares_.setWaiting(conn->id, false);
}

bool HttpsServer::Worker::makeRoom() {
  const int victim = shares_.takeOldestWaiting();
  const auto it = byId_.find(victim);
  if (it == byId_.end()) return false;
  // Its destroyed notice gives its place back at once.
  QSslSocket* socket = it->second;
  socket->abort();
  delete socket;
  return true;
}

void HttpsServer::Worker::accept(QSslSocket* socket) {
  const QString peer = socket->peerAddress().toString();
  const auto refuse = [socket] {
    socket->abort();
    socket->deleteLater();
  };
  nextId_ = nextId_ == std::numeric_limits<int>::max() ? 1 : nextId_ + 1;
  const int id = nextId_;
  if (!shares_.enter(id, peer.toStdString(), net::http::kMaxConnectionsPerShare)) return refuse();
  if (shared_->open.load() >= net::connectionCap(kMaxCallConnections) && !makeRoom()) {
    shares_.leave(id);
    return refuse();
  }
  ++shared_->open;
  byId_[id] = socket;
  connect(socket, &QObject::destroyed, this, [this, id] {
    --shared_->open;
    byId_.erase(id);
    shares_.leave(id);
  });
  auto* conn = new Conn(socket);
  conn->id = id;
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
  // A peer that trickles its handshake, its head or its body holds no place
  // for long; one timer keeps the connection's deadlines.
  conn->headMs = shared_->headTimeoutMs.load();
  conn->requestMs = shared_->requestTimeoutMs.load();
  conn->age.start();
  conn->deadline.setSingleShot(true);
  connect(&conn->deadline, &QTimer::timeout, conn,
          [socket, conn] { checkDeadlines(socket, conn); });
  checkDeadlines(socket, conn);
}

void HttpsServer::Worker::onData(QSslSocket* socket, QObject* state) {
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
    requestArrived(conn);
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
    requestArrived(conn);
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
  if (conn->buffer.size() - (end + 4) < want) return conn->bodyArriving(shared_->bodies);
  request.body = conn->buffer.mid(end + 4, want);
  request.peer = socket->peerAddress().toString();
  conn->buffer.clear();
  conn->done = true;
  requestArrived(conn);
  dispatch(socket, request);
}

void HttpsServer::Worker::dispatch(QSslSocket* socket, const HttpRequest& request) {
  const bool head = request.method == "HEAD";
  auto reply = std::make_shared<HttpReply>(socket, head, this);
  if (request.method == "GET" || head) return serveFile(request, reply);
  if (request.method != "POST") return reply->send(405, "text/plain", "Method not allowed");
  if (!routes_.count(request.path)) return reply->send(404, "text/plain", "Not found");
  // Whoever comes first decides: the handler's thread taking the request
  // up, or the bound, past which it is answered busy and never runs.
  auto job = std::make_shared<std::atomic<int>>(0);  // 0 waiting, 1 taken, 2 withdrawn
  QTimer::singleShot(shared_->guiWaitMs.load(), socket, [this, reply, job, request] {
    int waiting = 0;
    if (job->compare_exchange_strong(waiting, 2)) answerBusy(reply, request);
  });
  if (!server_) return reply->send(404, "text/plain", "Not found");
  queueCall(server_.data(), [server = server_, reply, job, request] {
    int waiting = 0;
    if (!server || !job->compare_exchange_strong(waiting, 1)) return;
    server->runRoute(request.path, request, reply);
  });
}

void HttpsServer::Worker::answerBusy(const std::shared_ptr<HttpReply>& reply,
                                     const HttpRequest& request) {
  const nlohmann::json body = {{"ok", false}, {"busy", true}, {"error", net::kGuiCallBusy}};
  sendJson(*reply, 503, QByteArray::fromStdString(body.dump()));
  ++busyUntold_;
  busyLast_ = QString::fromUtf8(request.path) + QStringLiteral(" from ") + request.peer;
  // A line a second at most, however many come: the rest are counted in
  // the next one.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - busyToldMs_ >= 1000) return tellBusy();
  if (!busyTimer_->isActive())
    busyTimer_->start(static_cast<int>(std::max<qint64>(1, busyToldMs_ + 1000 - now)));
}

void HttpsServer::Worker::tellBusy() {
  if (busyUntold_ == 0) return;
  const int ms = shared_->guiWaitMs.load();
  const bool one = busyUntold_ == 1;
  qWarning(
      "Video call: %d %s answered busy (the last %s): the GUI thread did not take %s up "
      "within %s; %s not run",
      busyUntold_, one ? "request" : "requests", qPrintable(busyLast_), one ? "it" : "them",
      qPrintable(ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000)
                                : QStringLiteral("%1 ms").arg(ms)),
      one ? "it did" : "they did");
  busyUntold_ = 0;
  busyToldMs_ = QDateTime::currentMSecsSinceEpoch();
}

void HttpsServer::Worker::serveFile(const HttpRequest& request,
                                    const std::shared_ptr<HttpReply>& reply) {
  const QString full = fileFor(root_, request.path);
  if (full.isEmpty()) return reply->send(403, "text/plain", "Forbidden");
  QFile file(full);
  if (!QFileInfo(full).isFile() || !file.open(QIODevice::ReadOnly))
    return reply->send(404, "text/plain", "Not found");
  reply->send(200, contentTypeOf(full), file.readAll());
}

}  // namespace brv::call
