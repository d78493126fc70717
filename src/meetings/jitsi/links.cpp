/*
 * Reads meeting links and Jitsi Meet's config.js with regular expressions, without running the
 * script. parseLink splits a link into host and room, isKonturTalk sorts the host, and
 * joinFromConfig builds the join parameters from values that configValue picks out, falling back
 * to names derived from the host.
 */
#include "meetings/jitsi/links.h"

#include <QRegularExpression>
#include <QSet>

namespace brv::jitsi {

KonturSettings& konturSettings() {
  static KonturSettings settings;
  return settings;
}

bool parseLink(const QString& link, QString& host, QString& room) {
  // Takes a single path segment and drops port, query and fragment: /Daily?x=1 gives the room
  // "Daily", /abc/def gives no match. `host` and `room` are written even when a reserved name then
  // returns false.
  static const QRegularExpression pattern(
      QStringLiteral("^(?:https?://)?([a-z0-9][a-z0-9.\\-]*\\.[a-z]{2,})(?::\\d+)?/([^/"
                     "?#\\s]{3,120})(?:[?#].*)?$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QSet<QString> reserved{"api",       "login", "system", "content", "jitsi", "static",
                                      "config.js", "libs",  "images", "css",     "sounds"};
  const QRegularExpressionMatch m = pattern.match(link.trimmed());
  if (!m.hasMatch()) return false;
  host = m.captured(1).toLower();
  room = m.captured(2);
  return !reserved.contains(room.toLower());
}

QString normalizeLink(const QString& link) {
  QString host, room;
  if (!parseLink(link, host, room)) return {};
  return QStringLiteral("https://") + host + QLatin1Char('/') + room;
}

bool isKonturTalk(const QString& host) {
  const QString domain = konturSettings().serviceDomain.toLower();
  const QString h = host.toLower();
  // The added dot keeps out hosts that merely end in the same letters.
  return !domain.isEmpty() && (h == domain || h.endsWith(QLatin1Char('.') + domain));
}

QString configValue(const QString& text, const QString& key) {
  // The character required before the key keeps "domain" from matching inside "anonymousdomain".
  const QRegularExpression line(QStringLiteral("(?:^|[\\s,{])") + QRegularExpression::escape(key) +
                                QStringLiteral("\\s*:\\s*([^\\n]*)"));
  const QRegularExpressionMatch m = line.match(text);
  if (!m.hasMatch()) return {};
  static const QRegularExpression quoted(QStringLiteral("'([^']*)'|\"([^\"]*)\""));
  QString out;
  auto it = quoted.globalMatch(m.captured(1));
  while (it.hasNext()) {
    const QRegularExpressionMatch q = it.next();
    // At most one of the two captures holds text. The line 'rooms.' + sub + 'host' gives
    // "rooms.host"; the variable is dropped.
    out += q.captured(1) + q.captured(2);
  }
  return out;
}

JoinInfo joinFromConfig(const QString& host, const QString& room, const QString& configText) {
  static const QRegularExpression comment(QStringLiteral("^\\s*//[^\\n]*$"),
                                          QRegularExpression::MultilineOption);
  QString text = configText;
  text.replace(comment, QString());
  JoinInfo info;
  info.host = host;
  info.room = room;
  info.domain = configValue(text, QStringLiteral("domain"));
  if (info.domain.isEmpty()) info.domain = host;
  info.muc = configValue(text, QStringLiteral("muc"));
  if (info.muc.isEmpty()) info.muc = QStringLiteral("conference.") + info.domain;
  info.focus = configValue(text, QStringLiteral("focus"));
  if (info.focus.isEmpty()) info.focus = QStringLiteral("focus.") + info.domain;
  // Comes after muc and focus, so that their defaults derive from the main domain and not from the
  // guest one.
  if (const QString anon = configValue(text, QStringLiteral("anonymousdomain")); !anon.isEmpty())
    info.domain = anon;
  info.conference = room.toLower();
  QString ws = configValue(text, QStringLiteral("websocket"));
  // Tested before the single slash, which would match it too: "//h/ws" names its host and lacks
  // only the scheme, "/ws" lacks both.
  if (ws.startsWith(QLatin1String("//")))
    ws = QStringLiteral("wss:") + ws;
  else if (ws.startsWith(QLatin1Char('/')))
    ws = QStringLiteral("wss://") + host + ws;
  else if (ws.isEmpty())
    ws = QStringLiteral("wss://") + host + QStringLiteral("/xmpp-websocket");
  ws += ws.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
  ws += QStringLiteral("room=") + QString::fromLatin1(QUrl::toPercentEncoding(info.conference));
  info.url = QUrl(ws, QUrl::TolerantMode);
  return info;
}

}  // namespace brv::jitsi
