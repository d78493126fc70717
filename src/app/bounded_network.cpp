#include "app/bounded_network.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <utility>

#include "app/queued_call.h"
#include "app/reply_scope.h"

namespace brv {

namespace {

constexpr const char* kCutOffProperty = "brvCutOffAt";

// The network thread takes a reply's read buffer size from a queued call,
// which it drops when the call comes before the request has started there,
// and which this thread can make only once the request has started: a
// thread held in between (a loaded machine, a held GUI thread) lets the
// network thread read the whole answer ahead into this thread's queue. So
// the size is also handed to the request's worker on the network thread
// itself: caught as it moves there, the worker is given a call that waits
// on that thread for the request to start and sets the size at once, before
// the network thread turns to the connection and its first byte.
bool isNamed(const QObject* object, const char* name) {
  return qstrcmp(object->metaObject()->className(), name) == 0;
}

void limitOnceStarted(QPointer<QObject> worker, qint64 size, int tries) {
  if (!worker) return;
  const auto children = worker->children();
  const bool started = std::any_of(children.begin(), children.end(), [](const QObject* child) {
    return isNamed(child, "QHttpNetworkReply");
  });
  if (!started) {
    // The request is posted right behind this call; a thread held between
    // the two is waited for without spinning.
    if (tries > 64) QThread::usleep(500);
    queueCall(worker, [worker, size, tries] { limitOnceStarted(worker, size, tries + 1); });
    return;
  }
  QMetaObject::invokeMethod(worker, "readBufferSizeChanged", Qt::DirectConnection,
                            Q_ARG(qint64, size));
}

// Watches this thread's events while a request of this manager is made or
// started: the request's worker passing to the network thread is given its
// read buffer size there. Only a manager of the application's thread can
// be watched so, where a held thread is the danger.
class WorkerCatcher : public QObject {
 public:
  explicit WorkerCatcher(qint64 size) : size_(size) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
      app_ = app;
      app->installEventFilter(this);
    }
  }
  ~WorkerCatcher() override {
    if (app_) app_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Sent just before the worker moves: a call posted to it now moves
    // along with it and runs on the network thread, ahead of the request.
    if (event->type() == QEvent::ThreadChange && isNamed(watched, "QHttpThreadDelegate")) {
      const QPointer<QObject> worker(watched);
      const qint64 size = size_;
      queueCall(watched, [worker, size] { limitOnceStarted(worker, size, 0); });
    }
    return false;
  }

 private:
  QCoreApplication* app_ = nullptr;
  qint64 size_;
};

// The body a bounded reply has read so far and its bound, a child of the
// reply. The network thread reads ahead of the reply by one chunk only
// once it knows the read buffer's size, and it learns the size only for a
// request that has started there: a request without a body starts as it
// is made, one with a body in a queued call on the reply, and each redirect
// followed starts a new one in a queued call too. So the size is given as
// the reply is made, and again at once after each queued call on the reply
// (delivered here for that), before this thread turns to anything else,
// however long that takes; the network thread is told in the same call
// (WorkerCatcher), where this thread's telling could come too late.
class HeldBody : public QObject {
 public:
  HeldBody(QNetworkReply* reply, qint64 maxBytes)
      : QObject(reply), maxBytes(maxBytes), reply_(reply) {
    reply->setReadBufferSize(readChunkBytes(maxBytes));
    reply->installEventFilter(this);
  }
  QByteArray bytes;
  qint64 maxBytes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != reply_ || event->type() != QEvent::MetaCall) return false;
    const QPointer<HeldBody> alive(this);
    {
      // A request with a body starts in such a call.
      const WorkerCatcher catcher(readChunkBytes(maxBytes));
      watched->event(event);
    }
    if (alive && !reply_->isFinished()) reply_->setReadBufferSize(readChunkBytes(maxBytes));
    return true;
  }

 private:
  QNetworkReply* reply_;
};

std::atomic<qint64>& mostHeld() {
  static std::atomic<qint64> most{0};
  return most;
}

void noteHeld(qint64 bytes) {
  qint64 seen = mostHeld().load();
  while (bytes > seen && !mostHeld().compare_exchange_weak(seen, bytes)) {
  }
}

HeldBody* heldBodyOf(const QNetworkReply* reply) {
  for (QObject* child : reply->children())
    if (auto* body = dynamic_cast<HeldBody*>(child)) return body;
  return nullptr;
}

void cutOff(QNetworkReply* reply, qint64 maxBytes) {
  if (reply->property(kCutOffProperty).isValid()) return;
  reply->setProperty(kCutOffProperty, maxBytes);
  if (HeldBody* body = heldBodyOf(reply)) body->bytes = QByteArray();
  qWarning("%s: the answer is larger than %lld KiB and is dropped", qPrintable(reply->url().host()),
           static_cast<long long>(maxBytes >> 10));
  reply->abort();
}

}  // namespace

qint64 readChunkBytes(qint64 maxBytes) {
  return std::clamp<qint64>(maxBytes / 64, kReadChunkBytes, 1LL << 20);
}

BoundedNetworkAccess::BoundedNetworkAccess(QObject* parent, qint64 maxBytes)
    : QNetworkAccessManager(parent), maxBytes_(maxBytes) {}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData) {
  QNetworkReply* reply = nullptr;
  {
    // A request without a body starts as it is made.
    const WorkerCatcher catcher(readChunkBytes(maxBytes_));
    reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
  }
  if (!reply) return reply;
  requestMade(reply);
  boundReply(reply, maxBytes_);
  return reply;
}

void boundReply(QNetworkReply* reply, qint64 maxBytes) {
  if (HeldBody* held = heldBodyOf(reply)) {
    held->maxBytes = maxBytes;
    if (!reply->isFinished()) reply->setReadBufferSize(readChunkBytes(maxBytes));
    return;
  }
  auto* body = new HeldBody(reply, maxBytes);
  QObject* scope = replyScope(reply);
  QObject::connect(reply, &QNetworkReply::readyRead, scope, [reply, body] {
    if (reply->property(kCutOffProperty).isValid()) return;
    noteHeld(body->bytes.size() + reply->bytesAvailable());
    body->bytes += reply->readAll();
    if (body->bytes.size() > body->maxBytes) cutOff(reply, body->maxBytes);
  });
  // A length its server declared past the bound ends the reply before its
  // body is read.
  QObject::connect(reply, &QNetworkReply::downloadProgress, scope,
                   [reply, body](qint64, qint64 total) {
                     if (total > body->maxBytes) cutOff(reply, body->maxBytes);
                   });
}

bool replyCutOff(const QNetworkReply* reply) { return reply->property(kCutOffProperty).isValid(); }

qint64 takeMostHeldByBoundedReplies() { return mostHeld().exchange(0); }

void noteHeldByBoundedReader(qint64 bytes) { noteHeld(bytes); }

int replyStatus(const QNetworkReply* reply) {
  if (replyCutOff(reply)) return 0;
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray replyBody(QNetworkReply* reply) {
  if (replyCutOff(reply)) return {};
  HeldBody* body = heldBodyOf(reply);
  if (!body) return reply->readAll();
  noteHeld(body->bytes.size() + reply->bytesAvailable());
  body->bytes += reply->readAll();
  return std::exchange(body->bytes, QByteArray());
}

QString replyError(const QNetworkReply* reply) {
  if (replyCutOff(reply))
    return QStringLiteral("the answer is larger than %1 KiB")
        .arg(reply->property(kCutOffProperty).toLongLong() >> 10);
  return reply->errorString();
}

}  // namespace brv
