/*
 * Turns a link into a JoinInfo in one or two HTTP requests and hands it to `done`. requestJoin
 * parses the link and picks the path by host: Kontur Talk is asked for a guest session and then,
 * with its token, for the room, while other hosts are asked for config.js, which joinFromConfig
 * reads. Failures arrive as an empty JoinInfo with a text for the user, success as a filled one
 * with an empty text. Replies are handled in the name of `context`, so once that object is
 * destroyed `done` is no longer called.
 */
#include "meetings/jitsi/join_request.h"
#include "state/json_reader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <nlohmann/json.hpp>

#include "app/bounded_network.h"
#include "meetings/kit/test_hosts.h"
#include "meetings/media/ws_client.h"

namespace brv::jitsi {
namespace {

constexpr const char* kNotALink = "This is not a meeting link (https://<server>/<room>)";
constexpr const char* kNoGuests = "This Kontur Talk room does not let guests in (it needs a login)";

// A text member, empty when absent or of another type.
QString textOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                          : QString();
}

// `manager` is held by reference until the first answer, because the second request is sent from
// that answer's handler; it must live that long.
void startKontur(BoundedNetworkAccess& manager, JoinInfo info, const QString& name,
                 QObject* context, JoinDone done) {
  info.ktalk = true;
  nlohmann::json body = {
      {"name", (name.isEmpty() ? QStringLiteral("Brivane") : name).toStdString()},
      {"anonymousSecret", guestSecret().toStdString()},
      {"consentOnCreate", true}};
  QNetworkReply* reply =
      manager.post(makeRequest(info.host, QStringLiteral("api/authorize/session")),
                   QByteArray::fromStdString(body.dump()));
  boundReply(reply, kMaxAnswerBytes);
  QObject::connect(
      reply, &QNetworkReply::finished, context, [&manager, reply, info, context, done]() mutable {
        QString error;
        nlohmann::json json;
        const int status = readReply(reply, error, json);
        const QString token = textOf(json, "token");
        // The token decides, not the status: without one the room cannot be asked for. Status 0
        // means that no HTTP answer came, and only then is there a network error text to add.
        if (token.isEmpty()) {
          done(JoinInfo{},
               status != 0
                   ? QStringLiteral("Kontur Talk did not open a guest session (%1)").arg(status)
                   : QStringLiteral("Kontur Talk cannot be reached: ") + error);
          return;
        }
        info.anonymousId = textOf(json, "anonymousId");
        // The room goes into one path segment, whatever it holds.
        const QString path =
            QStringLiteral("api/rooms/") + QString::fromLatin1(QUrl::toPercentEncoding(info.room));
        // The room is asked for as the guest just admitted: makeRequest puts the token into the
        // Authorization header.
        QNetworkReply* room = manager.get(makeRequest(info.host, path, token));
        boundReply(room, kMaxAnswerBytes);
        QObject::connect(
            room, &QNetworkReply::finished, context, [room, info, token, done]() mutable {
              QString error;
              nlohmann::json json;
              const int status = readReply(room, error, json);
              if (status == 404) {
                done(JoinInfo{},
                     QStringLiteral("There is no such Kontur Talk room (check the link)"));
                return;
              }
              const QString conference = textOf(json, "conferenceId");
              // A conference id counts as success whatever the status, except for the 404 handled
              // above.
              if (!conference.isEmpty()) {
                const auto allow = json.find("allowAnonymous");
                // A missing allowAnonymous lets guests in; one that is present must be the boolean
                // true, so false, null or the string "true" all end in the refusal.
                if (allow != json.end() && !(allow->is_boolean() && allow->get<bool>())) {
                  done(JoinInfo{}, QString::fromLatin1(kNoGuests));
                  return;
                }
                const KonturSettings& k = konturSettings();
                info.conference = conference;
                info.domain = k.xmppDomain;
                info.muc = k.muc();
                info.focus = k.focus();
                // Both values are percent-encoded because they go into a query: a token "a&b"
                // becomes "a%26b" and does not start a new parameter.
                info.url = QUrl(
                    QStringLiteral("wss://%1/jitsi/xmpp-websocket?room=%2&sessionToken=%3")
                        .arg(info.host, QString::fromLatin1(QUrl::toPercentEncoding(conference)),
                             QString::fromLatin1(QUrl::toPercentEncoding(token))),
                    QUrl::TolerantMode);
                done(info, QString());
                return;
              }
              if (status == 401 || status == 403)
                done(JoinInfo{}, QString::fromLatin1(kNoGuests));
              else if (status != 0)
                done(JoinInfo{},
                     QStringLiteral("Kontur Talk did not open the room (%1)").arg(status));
              else
                done(JoinInfo{}, QStringLiteral("Kontur Talk cannot be reached: ") + error);
            });
      });
}

void startJitsiMeet(BoundedNetworkAccess& manager, JoinInfo info, QObject* context, JoinDone done) {
  QNetworkReply* reply = manager.get(makeRequest(info.host, QStringLiteral("config.js")));
  // A config page past the limit is not read whole: the reply is dropped.
  boundReply(reply, kMaxConfigBytes);
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, info, done]() {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = replyBody(reply);
    // A 200 answer that was cut off counts as the wrong kind of server, not as an unreachable one,
    // so this test stands before those on status and text.
    if (status == 200 && (replyCutOff(reply) || body.size() > kMaxConfigBytes ||
                          reply->error() == QNetworkReply::OperationCanceledError)) {
      done(JoinInfo{},
           QStringLiteral("%1 is not a Jitsi Meet server (no config.js)").arg(info.host));
      return;
    }
    const QString text = QString::fromUtf8(body);
    if (status == 0) {
      done(JoinInfo{}, info.host + QStringLiteral(" cannot be reached: ") + reply->errorString());
      return;
    }
    // A server may answer an unknown path with an ordinary page, so 200 alone proves little; the
    // word "hosts" must occur as well.
    if (status != 200 || !text.contains(QLatin1String("hosts"))) {
      done(JoinInfo{},
           QStringLiteral("%1 is not a Jitsi Meet server (no config.js)").arg(info.host));
      return;
    }
    done(joinFromConfig(info.host, info.room, text), QString());
  });
}

}  // namespace

QString guestSecret() {
  static const QString secret = [] {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    // The alphabet has 36 characters and bounded(36) gives 0 to 35, which leaves out the array's
    // closing null at index 36.
    for (int i = 0; i < 15; ++i)
      s += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36)]);
    return s;
  }();
  return secret;
}

QNetworkRequest makeRequest(const QString& host, const QString& path, const QString& session) {
  const QUrl url =
      meet::testRedirect(QUrl(QStringLiteral("https://") + host + QLatin1Char('/') + path));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("X-Platform", "web");
  // The Origin names the host that was passed in, even when testRedirect returned a different
  // address for the request.
  request.setRawHeader("Origin", (QStringLiteral("https://") + host).toUtf8());
  if (!session.isEmpty()) request.setRawHeader("Authorization", ("Session " + session).toUtf8());
  request.setHeader(
      QNetworkRequest::UserAgentHeader,
      QStringLiteral(
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
          "Gecko) Chrome/140.0.0.0 Safari/537.36 Brivane"));
  request.setTransferTimeout(15000);
  // Looked up for the final host. The certificates are added to the default set and do not replace
  // it, so the usual ones are still accepted.
  if (const QList<QSslCertificate> extra = media::WsClient::testCaFor(url.host());
      !extra.isEmpty()) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(extra);
    request.setSslConfiguration(conf);
  }
  return request;
}

int readReply(QNetworkReply* reply, QString& error, nlohmann::json& body) {
  // Deletion waits for the event loop, so the reply can still be read below.
  reply->deleteLater();
  const int status = replyStatus(reply);
  if (status == 0) error = replyError(reply);
  body = brv::readJson(replyBody(reply).toStdString());
  return status;
}

void requestJoin(BoundedNetworkAccess& manager, const QString& link, const QString& name,
                 QObject* context, JoinDone done) {
  JoinInfo info;
  if (!parseLink(link, info.host, info.room)) {
    // A bad link is answered at once, before this function returns, while the other paths answer
    // later from the event loop; a caller must be ready for both.
    done(JoinInfo{}, QString::fromLatin1(kNotALink));
    return;
  }
  if (isKonturTalk(info.host))
    startKontur(manager, std::move(info), name, context, std::move(done));
  else
    startJitsiMeet(manager, std::move(info), context, std::move(done));
}

}  // namespace brv::jitsi
