#include "app/bounded_network.h"

#include <QEvent>
#include <QNetworkReply>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <utility>

namespace brv {

namespace {

constexpr const char* kCutOffProperty = "brvCutOffAt";

// The body a bounded reply has read so far and its bound, a child of the
// reply. The network thread reads ahead of the reply by one chunk only
// once it knows the read buffer's size, and it learns the size only for a
// request that has started there: a request without a body starts as it
// is made, one with a body in a queued call on the reply, and each redirect
// followed starts a new one in a queued call too. So the size is given as
// the reply is made, and again at once after each queued call on the reply
// (delivered here for that), before this thread turns to anything else,
// however long that takes.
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
    watched->event(event);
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
  QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
  if (reply) boundReply(reply, maxBytes_);
  return reply;
}

void boundReply(QNetworkReply* reply, qint64 maxBytes) {
  if (HeldBody* held = heldBodyOf(reply)) {
    held->maxBytes = maxBytes;
    if (!reply->isFinished()) reply->setReadBufferSize(readChunkBytes(maxBytes));
    return;
  }
  auto* body = new HeldBody(reply, maxBytes);
  QObject::connect(reply, &QNetworkReply::readyRead, body, [reply, body] {
    if (reply->property(kCutOffProperty).isValid()) return;
    noteHeld(body->bytes.size() + reply->bytesAvailable());
    body->bytes += reply->readAll();
    if (body->bytes.size() > body->maxBytes) cutOff(reply, body->maxBytes);
  });
  // A length its server declared past the bound ends the reply before its
  // body is read.
  QObject::connect(reply, &QNetworkReply::downloadProgress, body,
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
