#include "meetings/telemost/links.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "meetings/telemost/hosts.h"
#include "meetings/telemost/json_read.h"

namespace brv::telemost {
namespace {

// The link pattern follows the configured link hosts; it is compiled again
// only when they change.
const QRegularExpression& linkPattern() {
  static QStringList seen;
  static QRegularExpression pattern;
  const QStringList& names = hosts().linkHosts;
  if (seen != names || !pattern.isValid() || pattern.pattern().isEmpty()) {
    QStringList escaped;
    for (const QString& n : names) escaped << QRegularExpression::escape(n);
    pattern = QRegularExpression(
        QStringLiteral("^(?:https?://)?(%1)/j/(\\d{6,20})\\b").arg(escaped.join(QLatin1Char('|'))),
        QRegularExpression::CaseInsensitiveOption);
    seen = names;
  }
  return pattern;
}

}  // namespace

QString normalizeLink(const QString& text) {
  const QString trimmed = text.trimmed();
  const QRegularExpressionMatch m = linkPattern().match(trimmed);
  if (m.hasMatch())
    return QStringLiteral("https://") + m.captured(1).toLower() + QStringLiteral("/j/") + m.captured(2);
  static const QRegularExpression separators(QStringLiteral("[\\s\\-]"));
  static const QRegularExpression number(QStringLiteral("^\\d{6,20}$"));
  QString digits = trimmed;
  digits.remove(separators);
  if (number.match(digits).hasMatch())
    return QStringLiteral("https://") + hosts().linkHost + QStringLiteral("/j/") + digits;
  return {};
}

QString meetingNumber(const QString& link) {
  static const QRegularExpression pattern(QStringLiteral("/j/(\\d+)"));
  const QRegularExpressionMatch m = pattern.match(link);
  return m.hasMatch() ? m.captured(1) : QString();
}

bool parseJoinInfo(const nlohmann::json& answer, JoinInfo& info, QString& error) {
  if (!answer.is_object()) {
    error = QStringLiteral("Telemost did not answer");
    return false;
  }
  if (!jr::has(answer, "error") && jr::has(answer, "room_id")) {
    const std::string type = jr::text(answer, "connection_type", "CONFERENCE");
    if (type == "CONFERENCE") {
      const std::string platform = jr::text(answer, "media_platform", "GOLOOM");
      if (platform != "GOLOOM") {
        error = QStringLiteral("This meeting runs on a media platform Brivane does not speak (") +
                QString::fromStdString(jr::text(answer, "media_platform")) + QLatin1Char(')');
        return false;
      }
      info.roomId = jr::text(answer, "room_id");
      info.peerId = jr::text(answer, "peer_id");
      info.credentials = jr::text(answer, "credentials");
      const nlohmann::json config = jr::object(answer, "client_configuration");
      info.mediaServerUrl = jr::text(config, "media_server_url");
      info.serviceName = jr::text(config, "service_name", "telemost");
      if (!info.roomId.empty() && !info.peerId.empty() && !info.mediaServerUrl.empty()) return true;
      error = QStringLiteral("Telemost's answer has no media server");
      return false;
    }
    if (type == "WAITING_ROOM") {
      error = QStringLiteral("Waiting for the organiser to let Brivane in");
      return false;
    }
    error = QStringLiteral("Telemost answered with ") + QString::fromStdString(type);
    return false;
  }
  const nlohmann::json* e = jr::member(answer, "error");
  std::string name, detail;
  if (e && e->is_object()) {
    name = jr::text(*e, "name");
    detail = jr::text(*e, "message");
  } else {
    name = jr::text(answer, "error");
    detail = jr::text(answer, "message", jr::text(answer, "description"));
  }
  if (name == "ConferenceNotFound" || name == "NotFound") {
    error = QStringLiteral("There is no such Telemost meeting");
    return false;
  }
  if (name.empty()) name = "unknown error";
  error = QStringLiteral("Telemost refused: ") + QString::fromStdString(name);
  if (!detail.empty()) error += QStringLiteral(" (") + QString::fromStdString(detail) + QLatin1Char(')');
  return false;
}

std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace brv::telemost
