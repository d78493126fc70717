#include "app/bounded_network.h"

#include <QNetworkReply>
#include <QVariant>

namespace brv {

namespace {

constexpr const char* kCutOffProperty = "brvCutOffAt";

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
  // The network thread stops reading once the reply holds twice the bound
  // unread: however long the GUI thread takes to see the progress below, no
  // more than that waits for it (and a reply held at the bound itself would
  // wait for a reader instead of passing it).
  const qint64 held = 2 * maxBytes + (64 << 10);
  if (reply->readBufferSize() == 0 || reply->readBufferSize() > held)
    reply->setReadBufferSize(held);
  // Called as each piece of the body arrives, with the length its server
  // declared (-1 for none): past the bound, nothing more is read.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, maxBytes](qint64 received, qint64 total) {
                     if (reply->property(kCutOffProperty).isValid()) return;
                     if (received <= maxBytes && total <= maxBytes) return;
                     reply->setProperty(kCutOffProperty, maxBytes);
                     qWarning("%s: the answer is larger than %lld KiB and is dropped",
                              qPrintable(reply->url().host()),
                              static_cast<long long>(maxBytes >> 10));
                     reply->abort();
                   });
}

bool replyCutOff(const QNetworkReply* reply) { return reply->property(kCutOffProperty).isValid(); }

int replyStatus(const QNetworkReply* reply) {
  if (replyCutOff(reply)) return 0;
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray replyBody(QNetworkReply* reply) {
  if (replyCutOff(reply)) return {};
  return reply->readAll();
}

QString replyError(const QNetworkReply* reply) {
  if (replyCutOff(reply))
    return QStringLiteral("the answer is larger than %1 KiB")
        .arg(reply->property(kCutOffProperty).toLongLong() >> 10);
  return reply->errorString();
}

}  // namespace brv
