/*
 * Runs an HTTP proxy on a loopback port, on a thread of its own, for the browser engine. Each
 * accepted socket gets a Tunnel that reads one request head, checks its login and learns from the
 * user name whom the request is for. An operator's connection goes to the host as named; a remote
 * caller's is first resolved and judged on a pool thread, then goes only to the approved
 * addresses. Bytes then pass both ways until a side ends, and the Tunnel deletes itself. The
 * address rule crosses threads: a GUI-thread timer renews it and each remote lookup takes a copy,
 * both under one mutex.
 */
#include "app/remote_connector.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <mutex>

#include "app/queued_call.h"
#include "app/registries/door_states.h"

namespace brv {

namespace {

const QString kDoorName = QStringLiteral("Browser connector");

// Where a lookup handed to the lookups' pool is marked taken over, before
// the task reads anything it was given.
char lookupsMark;

// A request head longer than this is no browser's.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// How long a connection may stay without a whole request head.
constexpr int kHeadWaitMs = 60000;
// What one side may hold unsent before the other is read no further.
constexpr qint64 kMaxPending = 1024 * 1024;

// `extra` is pasted in among the header lines, so it must be empty or whole lines that each end in
// "\r\n".
QByteArray answer(const char* status, const QByteArray& text, const char* extra = "") {
  return QByteArray("HTTP/1.1 ") + status + "\r\n" + extra +
         "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

// Looks at every byte even after a difference, so the time taken does not tell how much of a guess
// was right. Only a difference in length returns early.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

struct RemoteConnector::Worker : QObject {
  QTcpServer server;
  QThreadPool lookups;
  QByteArray password;
  std::mutex ruleMutex;
  RemoteAddressRule rule;
  RemoteConnector* owner = nullptr;

  // Hands out a copy, so the lock is not held while a lookup that may take seconds judges by it.
  RemoteAddressRule currentRule() {
    std::lock_guard lock(ruleMutex);
    return rule;
  }
  void accept();
};

namespace {

// One connection of the browser engine: its request head, then the bytes
// both ways between it and where it goes.
class Tunnel : public QObject {
 public:
  Tunnel(QTcpSocket* client, RemoteConnector::Worker& worker) : client_(client), worker_(worker) {
    // The tunnel owns both of its sockets as children: deleting it closes and frees them.
    client_->setParent(this);
    // With a bounded buffer Qt stops reading from the system once it is full, so a fast sender is
    // slowed by TCP itself. Without it, the limit in pump would only move the backlog into this
    // socket.
    client_->setReadBufferSize(256 * 1024);
    connect(client_, &QTcpSocket::readyRead, this, [this] { fromClient(); });
    connect(client_, &QTcpSocket::bytesWritten, this, [this] { pump(upstream_, client_); });
    connect(client_, &QTcpSocket::disconnected, this, [this] { end(upstream_); });
    // A connection that names no destination in time is let go: the engine
    // opens another when it has a request.
    QTimer::singleShot(kHeadWaitMs, this, [this] {
      if (!asked_) end(client_);
    });
  }

 private:
  void fromClient() {
    if (upstream_ && upstream_->state() == QAbstractSocket::ConnectedState && open_)
      return pump(client_, upstream_);
    // Bytes that follow the head stay in the socket's buffer; opened() collects them.
    if (asked_) return;  // held until the connection is made
    head_ += client_->readAll();
    const qsizetype end = head_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (head_.size() > kMaxHeadBytes) fail("400 Bad Request", "The request head is too long");
      return;
    }
    asked_ = true;
    readHead(end);
  }

  void readHead(qsizetype end) {
    const QList<QByteArray> lines = head_.left(end).split('\n');
    // Whatever came after the blank line, 4 bytes long with its "\r\n\r\n", already belongs to the
    // body or the tunnelled stream and must reach the destination.
    rest_ = head_.mid(end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) return fail("400 Bad Request", "Not a proxy request");
    const QByteArray method = first[0];
    const QByteArray target = first[1];
    QByteArray user, secret;
    QList<QByteArray> kept;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.left(colon).trimmed().toLower();
      if (name == "proxy-authorization") {
        const QList<QByteArray> parts = line.mid(colon + 1).trimmed().split(' ');
        if (parts.size() == 2 && parts[0].toLower() == "basic") {
          const QByteArray login = QByteArray::fromBase64(parts[1]);
          // Split at the first colon, so a password may hold colons itself: "u:a:b" gives user "u"
          // and secret "a:b".
          const qsizetype at = login.indexOf(':');
          user = login.left(at);
          secret = at < 0 ? QByteArray() : login.mid(at + 1);
        }
        // The login is for this proxy alone and is not passed on to the destination.
        continue;
      }
      // These speak of the connection to the proxy; the forwarded head gets a "Connection: close"
      // of its own.
      if (name == "proxy-connection" || name == "connection" || name == "keep-alive") continue;
      if (!line.isEmpty()) kept.push_back(line);
    }
    if (!sameSecret(secret, worker_.password) ||
        (user != RemoteConnector::kOperatorUser && user != RemoteConnector::kRemoteUser))
      return fail("407 Proxy Authentication Required", "",
                  "Proxy-Authenticate: Basic realm=\"Brivane\"\r\n");
    remote_ = user == RemoteConnector::kRemoteUser;
    tunnel_ = method == "CONNECT";
    QUrl url;
    if (tunnel_) {
      // CONNECT names a bare host:port; the scheme is put in front only so that QUrl can take it
      // apart. A target without a port yields -1 below and is turned down.
      url = QUrl(QStringLiteral("tcp://") + QString::fromLatin1(target));
    } else {
      url = QUrl(QString::fromLatin1(target));
      if (url.scheme() != QLatin1String("http"))
        return fail("400 Bad Request", "Only http addresses go through this proxy");
      // The request goes on in origin form, one request a connection, so
      // the next one, for whatever host, comes through the proxy again.
      const qsizetype path = target.indexOf('/', target.indexOf("://") + 3);
      QByteArray out =
          method + ' ' + (path < 0 ? QByteArray("/") : target.mid(path)) + ' ' + first[2] + "\r\n";
      for (const QByteArray& line : kept) out += line + "\r\n";
      out += "Connection: close\r\n\r\n";
      // The rewritten head goes before any body bytes that came along with the old one.
      rest_ = out + rest_;
    }
    host_ = url.host();
    port_ = url.port(tunnel_ ? -1 : 80);
    if (host_.isEmpty() || port_ < 1 || port_ > 65535)
      return fail("400 Bad Request", "No host and port to connect to");
    head_.clear();
    if (!remote_) return connectTo(QStringList{host_});
    // Resolved and judged away from the connections of this thread.
    const QPointer<Tunnel> self(this);
    const QString host = host_;
    const int port = port_;
    const RemoteAddressRule rule = worker_.currentRule();
    RemoteConnector::Worker* worker = &worker_;
    // Captures copies and no `this`: the tunnel may be deleted while the lookup runs. A rule set
    // meanwhile does not alter this judgement.
    std::function<void()> lookup = [self, host, port, rule, worker] {
      takeOver(&lookupsMark);
      const ApprovedAddresses approved = approvedAddresses(host, port, rule);
      // The answer goes back by way of the worker, as the sockets belong to its thread; `self` is
      // tested there and is null when the tunnel has gone.
      queueCall(worker, [self, approved] {
        if (self) self->approvedOrRefused(approved);
      });
    };
    // Must come before start: the task may already be running on a pool thread when start returns.
    handOff(&lookupsMark);
    worker_.lookups.start(std::move(lookup));
  }

  void approvedOrRefused(const ApprovedAddresses& approved) {
    if (approved.addresses.isEmpty()) {
      const QString reason = approved.refusal;
      qWarning("Remote connector: a connection for a remote caller to %s:%d is refused: %s",
               qPrintable(host_), port_, qPrintable(reason));
      // Passes copies, as the tunnel may be deleted before the call runs. The owner pointer stays
      // good, since the connector is never deleted.
      if (RemoteConnector* owner = worker_.owner; owner)
        queueCall(QCoreApplication::instance(), [owner, host = host_, port = port_, reason] {
          if (owner->refused) owner->refused(host, port, reason);
        });
      // The page gets only the general words; the exact reason, which can tell what a name
      // resolved to, goes to the log and the `refused` callback.
      return fail("403 Forbidden", (QStringLiteral("Unable to open ") + host_ + QLatin1Char(':') +
                                    QString::number(port_) + QLatin1String(kRemoteAddressRule))
                                       .toUtf8());
    }
    QStringList addresses;
    for (const QHostAddress& a : approved.addresses) addresses << a.toString();
    connectTo(addresses);
  }

  // Tries the addresses in order: an operator's connection has the host
  // itself, a remote caller's only the addresses approved for it.
  void connectTo(QStringList addresses) {
    // Each failed attempt calls this again with the addresses left: of two, the first failing
    // leaves one, the second failing leaves none and the client gets the 502.
    if (addresses.isEmpty()) return fail("502 Bad Gateway", "Unable to connect");
    const QString next = addresses.takeFirst();
    if (upstream_) {
      // Cut off first, so a late signal of the failed socket cannot end the client or start
      // another attempt. deleteLater, because this may be running inside that socket's own
      // errorOccurred.
      upstream_->disconnect(this);
      upstream_->deleteLater();
    }
    upstream_ = new QTcpSocket(this);
    upstream_->setReadBufferSize(256 * 1024);
    connect(upstream_, &QTcpSocket::connected, this, [this] { opened(); });
    connect(upstream_, &QTcpSocket::errorOccurred, this,
            [this, addresses](QAbstractSocket::SocketError) {
              if (!open_) return connectTo(addresses);
              end(client_);
            });
    connect(upstream_, &QTcpSocket::readyRead, this, [this] { pump(upstream_, client_); });
    connect(upstream_, &QTcpSocket::bytesWritten, this, [this] { pump(client_, upstream_); });
    connect(upstream_, &QTcpSocket::disconnected, this, [this] { end(client_); });
    upstream_->connectToHost(next, static_cast<quint16>(port_));
  }

  void opened() {
    open_ = true;
    if (tunnel_) client_->write("HTTP/1.1 200 Connection Established\r\n\r\n");
    // Takes the bytes held since the head; readyRead does not come again for what is already
    // buffered. They go after rest_, which keeps the order in which the client sent them.
    rest_ += client_->readAll();
    upstream_->write(rest_);
    rest_.clear();
  }

  void pump(QTcpSocket* from, QTcpSocket* to) {
    if (!open_ || !from || !to) return;
    // The limit is checked before each chunk, so up to 64 KiB may go over it: 1048575 pending
    // still admits 65536 more. When the loop stops there, the bytesWritten signal of `to` calls
    // pump again.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kMaxPending) {
      const QByteArray bytes = from->read(64 * 1024);
      if (bytes.isEmpty()) break;
      to->write(bytes);
    }
  }

  // One side ended: what it sent goes on to the other, which then ends too.
  void end(QTcpSocket* other) {
    // An error and the disconnect that follows it both lead here; only the first counts.
    if (ended_) return;
    ended_ = true;
    if (open_) {
      pump(client_, upstream_);
      pump(upstream_, client_);
    }
    if (other && other->state() != QAbstractSocket::UnconnectedState) {
      connect(other, &QTcpSocket::disconnected, this, &QObject::deleteLater);
      // Qt first sends what is still unsent, such as the answer written by fail, and then reports
      // disconnected, which deletes the tunnel. With nothing left to send the socket may be
      // unconnected at once, hence the second look at its state.
      other->disconnectFromHost();
      if (other->state() != QAbstractSocket::UnconnectedState) return;
    }
    deleteLater();
  }

  void fail(const char* status, const QByteArray& text, const char* extra = "") {
    // Keeps later bytes from being read as another head.
    asked_ = true;
    client_->write(answer(status, text, extra));
    end(client_);
  }

  QTcpSocket* client_;
  QTcpSocket* upstream_ = nullptr;
  RemoteConnector::Worker& worker_;
  QByteArray head_;
  QByteArray rest_;
  QString host_;
  int port_ = 0;
  // Set once the head is complete or the request has failed. open_ follows when the destination is
  // connected, ended_ when either side has finished; none of them is ever reset.
  bool asked_ = false;
  bool remote_ = false;
  bool tunnel_ = false;
  bool open_ = false;
  bool ended_ = false;
};

}  // namespace

// Takes all that wait, as several connections may be pending. Each tunnel deletes itself, so no
// list of them is kept.
void RemoteConnector::Worker::accept() {
  while (QTcpSocket* socket = server.nextPendingConnection()) new Tunnel(socket, *this);
}

// Built by the first call, which must come on the GUI thread with the application object in place:
// the constructor reads the settings and starts a timer there. Never deleted, so lambdas may hold
// the plain pointer.
RemoteConnector& RemoteConnector::get() {
  static RemoteConnector* connector = new RemoteConnector();
  return *connector;
}

RemoteConnector::RemoteConnector() {
  QRandomGenerator* random = QRandomGenerator::system();
  // Four 64-bit numbers in base 36 give at most 52 digits and lower-case letters: no colon to
  // upset the login, and nothing toLatin1 could lose.
  for (int i = 0; i < 4; ++i) password_ += QString::number(random->generate64(), 36);
  auto* thread = new QThread();
  thread->setObjectName(QStringLiteral("brv-connector"));
  worker_ = new Worker();
  worker_->owner = this;
  worker_->password = password_.toLatin1();
  worker_->rule = currentRemoteAddressRule();
  worker_->lookups.setMaxThreadCount(8);
  worker_->moveToThread(thread);
  // The server is a member and not a child of the worker, so it does not move along with it. Both
  // moves come before the thread starts, and the fields above are filled by then without a lock.
  worker_->server.moveToThread(thread);
  QObject::connect(&worker_->server, &QTcpServer::newConnection, worker_,
                   [w = worker_] { w->accept(); });
  thread->start();
  quint16 port = 0;
  // listen must run on the server's own thread. Capturing the local `port` by reference works only
  // because this call waits for the lambda to finish.
  callAndWait(worker_, [w = worker_, &port] {
    if (w->server.listen(QHostAddress::LocalHost, 0)) port = w->server.serverPort();
  });
  port_ = port;
  // Port 0 means listening failed. A real port is registered, so the address rule refuses it to
  // remote callers even when localAddresses lists it.
  if (port != 0)
    addOwnPort(port);
  else
    qWarning("Remote connector: unable to listen on loopback");
  // A door of this machine alone, shown beside the network's.
  DoorStates::set(kDoorName, [port] {
    DoorState door{kDoorName, QStringLiteral("loopback port %1").arg(port),
                   DoorState::Listening::Yes};
    if (port == 0) {
      door.port = QStringLiteral("loopback");
      door.listening = DoorState::Listening::No;
    }
    return door;
  });
  // The settings may change the rule at any time; the connections made
  // from then on are judged by the new one.
  auto* refresh = new QTimer(QCoreApplication::instance());
  QObject::connect(refresh, &QTimer::timeout, refresh,
                   [this] { setRule(currentRemoteAddressRule()); });
  // A changed setting takes effect within about a second.
  refresh->start(1000);
  // The QThread object belongs to the thread that created it, so with it as context quit and wait
  // run there and not on the thread being waited for.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread, [thread] {
    thread->quit();
    thread->wait(2000);
  });
}

quint16 RemoteConnector::port() const { return port_; }

const QString& RemoteConnector::password() const { return password_; }

// Judges only lookups begun afterwards; tunnels already open are left as they are.
void RemoteConnector::setRule(const RemoteAddressRule& rule) {
  std::lock_guard lock(worker_->ruleMutex);
  worker_->rule = rule;
}

}  // namespace brv
