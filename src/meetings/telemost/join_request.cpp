#include "meetings/telemost/join_request.h"
#include "state/json_reader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/bounded_network.h"
#include "meetings/kit/test_hosts.h"
#include "meetings/media/ws_client.h"
#include "meetings/telemost/hosts.h"
#include "meetings/telemost/json_read.h"

namespace brv::telemost {
namespace {

constexpr const char* kJoinUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0.0.0 Safari/537.36 Brivane";

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

const std::string& instanceId() {
  static const std::string id = newUuid();
  return id;
}

QNetworkRequest joinRequest(const QString& link, const QString& displayName, int timeoutMs) {
  const Hosts& h = hosts();
  const QString name = displayName.isEmpty() ? QStringLiteral("Brivane") : displayName;
  const QString text = QStringLiteral("https://") + h.restFront +
                       QStringLiteral("/telemost_front/v2/telemost/conferences/") + encoded(link) +
                       QStringLiteral("/connection?next_gen_media_platform_allowed=true&display_name=") +
                       encoded(name) + QStringLiteral("&waiting_room_supported=true");
  const QUrl url = meet::testRedirect(QUrl(text, QUrl::StrictMode));
  QNetworkRequest request(url);
  request.setRawHeader("content-type", "application/json");
  request.setRawHeader("Client-Instance-Id", QByteArray::fromStdString(instanceId()));
  request.setRawHeader("X-Telemost-Client-Version", "3.2.7");
  request.setRawHeader("idempotency-key", QByteArray::fromStdString(newUuid()));
  request.setRawHeader("Origin", h.origin().toUtf8());
  request.setRawHeader("Referer", (h.origin() + QLatin1Char('/')).toUtf8());
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kJoinUserAgent));
  request.setTransferTimeout(timeoutMs);
  // An answer that sends the join elsewhere is not followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  if (const QList<QSslCertificate> extra = media::WsClient::testCaFor(url.host()); !extra.isEmpty()) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(extra);
    request.setSslConfiguration(conf);
  }
  return request;
}

void requestJoin(BoundedNetworkAccess& manager, const QString& link, const QString& displayName,
                 QObject* context, JoinDone done, int timeoutMs) {
  QNetworkReply* reply = manager.get(joinRequest(link, displayName, timeoutMs));
  boundReply(reply, kMaxAnswerBytes);
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)]() {
    reply->deleteLater();
    const QByteArray body = replyBody(reply);
    const int status = replyStatus(reply);
    const nlohmann::json answer = brv::readJson(QString::fromUtf8(body).toUtf8().toStdString());
    JoinInfo info;
    QString error;
    if (status >= 300 && status < 400) {
      done(JoinInfo{}, QStringLiteral("Telemost cannot be reached: redirected, not followed"),
           false);
      return;
    }
    if (answer.is_object() && parseJoinInfo(answer, info, error)) {
      done(std::move(info), QString(), false);
      return;
    }
    const bool waiting = answer.is_object() && jr::text(answer, "connection_type") == "WAITING_ROOM";
    if (!answer.is_object())
      error = status != 0 ? QStringLiteral("Telemost answered %1").arg(status)
                          : QStringLiteral("Telemost cannot be reached: ") + replyError(reply);
    else if (status == 404)
      error = QStringLiteral("There is no such Telemost meeting (check the link)");
    done(JoinInfo{}, error, waiting);
  });
}

}  // namespace brv::telemost
