/*
 * Runs one GET as a state machine on the socket's signals. boundedGet queues start, which checks
 * the request, connects and sends the head; arriving bytes then pass through take into pending_,
 * and parse consumes them stage by stage. readHead decides how the body is delimited: by chunks,
 * by a length or by the close. An answer ends in finish or fail, and both go through end, which
 * marks the stage Done and hands the answer over.
 */
#include "app/bounded_get.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/bounded_network.h"
#include "app/queued_call.h"

namespace brv {

namespace {

// The most an answer's status line and headers may take.
constexpr qint64 kMaxHeadBytes = 64 << 10;
// The most a chunk's size line (with its extensions) or a trailer line may take.
constexpr qint64 kMaxLineBytes = 4 << 10;
constexpr int kDefaultWaitMs = 30000;

QByteArray hostHeader(const QUrl& url) {
  QByteArray host = QUrl::toAce(url.host());
  // A colon inside the host means an IPv6 literal; the brackets keep its colons apart from the one
  // before the port.
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() != -1) host += ':' + QByteArray::number(url.port());
  return host;
}

// One request: the socket, what was read and not yet parsed, and the body.
class Getter : public QObject {
 public:
  Getter(QObject* receiver, const QNetworkRequest& request, qint64 maxBytes,
         std::function<void(BoundedAnswer)> done)
      : QObject(receiver), request_(request), maxBytes_(maxBytes), done_(std::move(done)) {}

  void start() {
    const QUrl url = request_.url();
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!tls && scheme != QLatin1String("http"))
      return fail(QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
    if (url.host().isEmpty()) return fail(QStringLiteral("no host in %1").arg(url.toString()));
    // Built before any socket exists, so a refused header ends the request without connecting; end
    // copes with the null socket_.
    const QByteArray head = requestHead();
    if (head.isEmpty()) return fail(QStringLiteral("a header of the request is not one line"));
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    QSslSocket* secure = nullptr;
    if (tls) {
      secure = new QSslSocket(this);
      socket_ = secure;
    } else {
      socket_ = new QTcpSocket(this);
    }
    // Qt's buffer takes no more than a chunk from the kernel ahead of the
    // reader; the rest of the answer waits there.
    socket_->setReadBufferSize(readChunkBytes(maxBytes_));
    connect(socket_, &QIODevice::readyRead, this, [this] { take(); });
    connect(socket_, &QAbstractSocket::disconnected, this, [this] { closed(); });
    connect(socket_, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
              // A close by the server is no failure in itself: it is how a body without a length
              // ends. closed decides by the stage.
              if (error == QAbstractSocket::RemoteHostClosedError) return closed();
              fail(socket_->errorString());
            });
    wait_.setSingleShot(true);
    const int waitMs = request_.transferTimeout() > 0 ? request_.transferTimeout() : kDefaultWaitMs;
    wait_.setInterval(waitMs);
    connect(&wait_, &QTimer::timeout, this, [this] {
      answer_.timedOut = true;
      fail(QStringLiteral("Operation canceled"));
    });
    // Started before connecting, so it also covers the connection and the TLS handshake. take
    // restarts it, which makes it a limit on silence, not on the whole transfer.
    wait_.start();
    if (secure) {
      secure->setSslConfiguration(request_.sslConfiguration());
      // The head is written only after the handshake has succeeded; over plain HTTP the connected
      // signal plays this part.
      connect(secure, &QSslSocket::encrypted, this, [this, head] { socket_->write(head); });
      const QString name = request_.peerVerifyName();
      secure->connectToHostEncrypted(url.host(), port, name.isEmpty() ? url.host() : name);
    } else {
      connect(socket_, &QAbstractSocket::connected, this, [this, head] { socket_->write(head); });
      socket_->connectToHost(url.host(), port);
    }
  }

 private:
  // Where the parser stands. A chunked body cycles through ChunkSize, ChunkData and ChunkEnd until
  // a size of 0 leads to Trailer. left_ counts only in ChunkData and Length.
  enum class Stage { Head, ChunkSize, ChunkData, ChunkEnd, Trailer, Length, UntilClose, Done };

  // The request line and headers; empty when a header would not stay one
  // line.
  QByteArray requestHead() const {
    const QUrl url = request_.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = "GET " + target + " HTTP/1.1\r\n";
    QByteArray host = request_.rawHeader("Host");
    if (host.isEmpty()) host = hostHeader(url);
    QByteArrayList lines{"Host: " + host};
    for (const QByteArray& name : request_.rawHeaderList()) {
      const QByteArray lower = name.toLower();
      // Host is already in the list, and the other two are fixed below: the parser undoes no
      // content coding, and each socket serves one request.
      if (lower == "host" || lower == "connection" || lower == "accept-encoding") continue;
      lines << name + ": " + request_.rawHeader(name);
    }
    lines << "Accept-Encoding: identity"
          << "Connection: close";
    for (const QByteArray& line : lines) {
      // A line break inside a value would start a header of its own, so the whole head is given up
      // and start fails on the empty result.
      if (line.contains('\r') || line.contains('\n')) return {};
      head += line + "\r\n";
    }
    return head + "\r\n";
  }

  void take() {
    if (stage_ == Stage::Done) return;
    wait_.start();
    // Counted before readAll, so that the bytes still waiting in the socket are included with
    // those already taken.
    noteHeldByBoundedReader(answer_.body.size() + pending_.size() + socket_->bytesAvailable());
    pending_ += socket_->readAll();
    // One read may bring several chunks, so parsing goes on until a step lacks bytes or the
    // request ends.
    while (stage_ != Stage::Done && parse()) {
    }
  }

  // Parses what is pending; false when more must arrive first.
  bool parse() {
    switch (stage_) {
      case Stage::Head: {
        const qsizetype end = pending_.indexOf("\r\n\r\n");
        if (end < 0) {
          // Without this limit a server that never ends its head would make pending_ grow for as
          // long as it kept sending.
          if (pending_.size() > kMaxHeadBytes)
            fail(QStringLiteral("the answer's header is too long"));
          return false;
        }
        const QByteArray head = pending_.left(end);
        pending_.remove(0, end + 4);
        return readHead(head);
      }
      case Stage::ChunkSize:
      case Stage::Trailer: {
        const qsizetype end = pending_.indexOf("\r\n");
        if (end < 0) {
          if (pending_.size() > kMaxLineBytes)
            fail(QStringLiteral("the answer's chunks are malformed"));
          return false;
        }
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 2);
        if (stage_ == Stage::Trailer) {
          // finish sets Done, and take's loop stops on that despite the true returned here.
          if (line.isEmpty()) finish();
          return true;
        }
        const qsizetype extensions = line.indexOf(';');
        const QByteArray digits = (extensions < 0 ? line : line.left(extensions)).trimmed();
        bool ok = false;
        // The size is hexadecimal: "1a;x=y" gives the digits "1a", so 26 bytes. Fifteen digits
        // stay below 2^60, so neither the number nor its sum with the body's size can overflow; a
        // longer one leaves ok false and is refused.
        const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || size < 0) {
          fail(QStringLiteral("the answer's chunks are malformed"));
          return false;
        }
        if (size == 0) {
          stage_ = Stage::Trailer;
          return true;
        }
        // Judged before the chunk's data is taken: with a bound of 1000 and 900 bytes held, a
        // chunk of c8 (200) is cut off. A body of exactly the bound passes.
        if (answer_.body.size() + size > maxBytes_) {
          cutOff();
          return false;
        }
        left_ = size;
        stage_ = Stage::ChunkData;
        return true;
      }
      case Stage::ChunkData:
      case Stage::Length: {
        if (pending_.isEmpty()) return false;
        // Takes no more than the chunk or length still owes: with 26 left and 40 pending, the
        // other 14 stay for the next stage.
        const qint64 n = std::min<qint64>(left_, pending_.size());
        answer_.body += pending_.left(n);
        pending_.remove(0, n);
        left_ -= n;
        if (left_ > 0) return false;
        if (stage_ == Stage::Length) {
          finish();
          return false;
        }
        stage_ = Stage::ChunkEnd;
        return true;
      }
      case Stage::ChunkEnd:
        // The line break may arrive split, so a single byte waits for its partner.
        if (pending_.size() < 2) return false;
        if (!pending_.startsWith("\r\n")) {
          fail(QStringLiteral("the answer's chunks are malformed"));
          return false;
        }
        pending_.remove(0, 2);
        stage_ = Stage::ChunkSize;
        return true;
      case Stage::UntilClose:
        answer_.body += pending_;
        pending_.clear();
        // No size was announced, so the bound can be checked only once the bytes are in; closed
        // finishes this stage.
        if (answer_.body.size() > maxBytes_) cutOff();
        return false;
      case Stage::Done:
        return false;
    }
    return false;
  }

  bool readHead(const QByteArray& head) {
    const QByteArrayList lines = head.split('\n');
    // value() yields an empty string for a missing part, so a short or empty status line fails the
    // test below instead of reading out of range.
    const QByteArrayList status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int code = status.value(1).toInt(&ok);
    if (!status.value(0).startsWith("HTTP/1.") || !ok || code < 100 || code > 999) {
      fail(QStringLiteral("the server's answer is not HTTP"));
      return false;
    }
    // An interim answer (100 Continue) is followed by the real one.
    if (code < 200) return true;
    answer_.status = code;
    reason_ = status.mid(2).join(' ');
    bool chunked = false;
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "transfer-encoding") {
        chunked = value.toLower().contains("chunked");
      } else if (name == "content-length") {
        const qint64 declared = value.toLongLong(&ok);
        // Lengths that disagree leave where the body ends unknown.
        if (!ok || declared < 0 || (length >= 0 && declared != length)) {
          fail(QStringLiteral("the answer's length is malformed"));
          return false;
        }
        length = declared;
      } else if (name == "location") {
        answer_.location = QUrl(QString::fromUtf8(value), QUrl::TolerantMode);
      } else if (name == "etag") {
        answer_.etag = value;
      } else if (name == "last-modified") {
        answer_.lastModified = value;
      }
    }
    // These statuses have no body whatever their headers say; waiting for one would end in a
    // timeout or a failure.
    if (code == 204 || code == 304) {
      finish();
      return false;
    }
    // Chunked framing takes precedence over a declared length, which is then not used at all.
    if (chunked) {
      stage_ = Stage::ChunkSize;
    } else if (length >= 0) {
      if (length > maxBytes_) {
        cutOff();
        return false;
      }
      // Must finish here: the Length stage waits while nothing is pending, and no byte would come.
      if (length == 0) {
        finish();
        return false;
      }
      left_ = length;
      stage_ = Stage::Length;
    } else {
      stage_ = Stage::UntilClose;
    }
    return true;
  }

  void closed() {
    if (stage_ == Stage::Done) return;
    // Bytes may still be buffered at the close, and they can complete the answer or pass the
    // bound, so they are parsed before the stage is judged.
    take();
    if (stage_ == Stage::UntilClose) return finish();
    if (stage_ != Stage::Done)
      fail(QStringLiteral("the server closed the connection before the answer ended"));
  }

  void cutOff() {
    // Set before fail, which moves the answer out to the caller.
    answer_.cutOff = true;
    qWarning("%s: the answer is larger than %lld KiB and is dropped",
             qPrintable(request_.url().host()), static_cast<long long>(maxBytes_ >> 10));
    fail(QStringLiteral("the answer is larger than %1 KiB").arg(maxBytes_ >> 10));
  }

  void fail(const QString& why) {
    if (stage_ == Stage::Done) return;
    answer_.status = 0;
    answer_.body.clear();
    answer_.error = why;
    end();
  }

  void finish() {
    // A status of 400 or more keeps its status and body but gets an error text too; a redirect's
    // error stays empty.
    if (answer_.status >= 400)
      answer_.error = QStringLiteral("Error transferring %1 - server replied: %2")
                          .arg(request_.url().toString(), QString::fromUtf8(reason_));
    end();
  }

  void end() {
    stage_ = Stage::Done;
    wait_.stop();
    pending_.clear();
    if (socket_) {
      // abort can emit disconnected at once; with the connections cut it cannot call back into
      // this object.
      socket_->disconnect(this);
      socket_->abort();
    }
    // The answer leaves this object before the call, which may start the
    // next request or delete the receiver: this object is no longer its
    // child by then.
    auto done = std::move(done_);
    BoundedAnswer answer = std::move(answer_);
    setParent(nullptr);
    // Deletion waits for the event loop because end may be running inside a signal of the socket
    // or the timer, both of which this object owns.
    deleteLater();
    if (done) done(std::move(answer));
  }

  QNetworkRequest request_;
  qint64 maxBytes_;
  std::function<void(BoundedAnswer)> done_;
  // Null until start has accepted the request; a child of this object, so it is deleted along with
  // it.
  QAbstractSocket* socket_ = nullptr;
  QTimer wait_;
  QByteArray pending_;
  QByteArray reason_;
  BoundedAnswer answer_;
  Stage stage_ = Stage::Head;
  // Bytes still owed by the current chunk or by the declared length.
  qint64 left_ = 0;
};

}  // namespace

void boundedGet(QObject* receiver, const QNetworkRequest& request, qint64 maxBytes,
                std::function<void(BoundedAnswer)> done) {
  // As the receiver's child, the getter goes with it, along with its socket and timer, and done is
  // then not called. A parent must live on the thread that creates its child, so call this on the
  // receiver's thread.
  auto* getter = new Getter(receiver, request, maxBytes, std::move(done));
  queueCall(getter, [getter] { getter->start(); });
}

}  // namespace brv
