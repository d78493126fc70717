#include "app/bounded_network.h"

#include <QNetworkReply>
#include <QVariant>
#include <atomic>
#include <utility>

namespace brv {

namespace {

constexpr const char* kCutOffProperty = "brvCutOffAt";

// The body a bounded reply has read so far, a child of the reply.
class HeldBody : public QObject {
 public:
  explicit HeldBody(QNetworkReply* reply) : QObject(reply) {}
  QByteArray bytes;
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

BoundedNetworkAccess::BoundedNetworkAccess(QObject* parent, qint64 maxBytes)
    : QNetworkAccessManager(parent), maxBytes_(maxBytes) {}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData) {
  QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
  if (reply) boundReply(reply, maxBytes_);
  return reply;
}

void boundReply(QNetworkReply* reply, qint64 maxBytes) {
  if (heldBodyOf(reply)) return;
  // The network thread hands on one chunk and reads no more until it is
  // taken, so however slow this thread is, the reply holds what it took
  // (at most the bound) and one chunk.
  reply->setReadBufferSize(kReadChunkBytes);
  auto* body = new HeldBody(reply);
  // The network thread learns the size only once the request has started
  // there. A request without a body starts on the spot, before this call;
  // one with a body (a POST) starts at the next turn of the event loop, so
  // the size is given again just after that, before any answer can arrive.
  QMetaObject::invokeMethod(
      body, [reply] { reply->setReadBufferSize(kReadChunkBytes); }, Qt::QueuedConnection);
  QObject::connect(reply, &QNetworkReply::readyRead, body, [reply, body, maxBytes] {
    if (reply->property(kCutOffProperty).isValid()) return;
    noteHeld(body->bytes.size() + reply->bytesAvailable());
    body->bytes += reply->readAll();
    if (body->bytes.size() > maxBytes) cutOff(reply, maxBytes);
  });
  // A length its server declared past the bound ends the reply before its
  // body is read.
  QObject::connect(reply, &QNetworkReply::downloadProgress, body,
                   [reply, maxBytes](qint64, qint64 total) {
                     if (total > maxBytes) cutOff(reply, maxBytes);
                   });
}

bool replyCutOff(const QNetworkReply* reply) { return reply->property(kCutOffProperty).isValid(); }

qint64 takeMostHeldByBoundedReplies() { return mostHeld().exchange(0); }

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
