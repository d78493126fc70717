/*
 * Recognises the two forms of meeting link on the configured hosts and splits them into the fields
 * of Link. parseLink() does the work; normalizeLink() keeps only its canonical text, and
 * linkFromText() tries the words of a longer text one by one.
 */
#include "meetings/teams/links.h"
#include "state/json_reader.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "meetings/teams/hosts.h"

namespace brv::teams {
namespace {

// `host` must already be lower case, as hostPart() returns lower case. Sub-domains are accepted
// for the enterprise host only.
bool acceptedHost(const QString& host, bool& consumer) {
  const Hosts& h = hosts();
  consumer = host == hostPart(h.consumerMeeting);
  if (consumer) return true;
  const QString enterprise = hostPart(h.enterpriseMeeting);
  return host == enterprise || host.endsWith(QLatin1Char('.') + enterprise) ||
         host == hostPart(h.cloudMeeting);
}

// If a key is repeated, the first value counts.
QString firstValue(const QUrlQuery& query, const QString& key) {
  const auto items = query.queryItems(QUrl::FullyDecoded);
  for (const auto& item : items)
    if (item.first == key) return item.second;
  return {};
}

QString stringMember(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                          : QString();
}

}  // namespace

// `link` is untouched until the host is accepted, then reset. A false result after that point can
// leave it partly filled, so callers must go by the return value.
bool parseLink(const QString& text, Link& link) {
  const QUrl url(text.trimmed(), QUrl::TolerantMode);
  if (!url.isValid()) return false;
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  // Text without a scheme, such as "teams.live.com/meet/1", parses as a bare path and is refused
  // here.
  if (host.isEmpty()) return false;
  bool consumer = false;
  if (!acceptedHost(host, consumer)) return false;
  link = Link{};
  link.host = host;
  link.consumer = consumer;
  const QStringList segments =
      url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QUrlQuery query(url);
  // Only the last two segments matter, so a prefix before "meet" is allowed.
  if (segments.size() >= 2 && segments[segments.size() - 2] == QLatin1String("meet")) {
    link.meetingCode = segments.last();
    link.passcode = firstValue(query, QStringLiteral("p"));
    // Rebuilt from the parts, which drops a port and other query items: ".../meet/123?p=ab&x=1"
    // becomes ".../meet/123?p=ab". Two spellings of one link thus compare equal.
    link.url = QStringLiteral("https://") + host + QStringLiteral("/meet/") + link.meetingCode;
    if (!link.passcode.isEmpty()) link.url += QStringLiteral("?p=") + link.passcode;
    return true;
  }
  if (segments.size() >= 3 && segments[0] == QLatin1String("l") &&
      segments[1] == QLatin1String("meetup-join")) {
    // The path was decoded once already; this second pass handles ids that were encoded twice:
    // "19%253a" arrives here as "19%3a" and becomes "19:".
    link.threadId = QUrl::fromPercentEncoding(segments[2].toUtf8());
    link.messageId = segments.size() > 3 ? segments[3] : QStringLiteral("0");
    // The context is optional. Without a readable JSON object the tenant and organizer stay empty
    // and the link is still valid.
    const nlohmann::json context = brv::readJson(firstValue(query, QStringLiteral("context")).toStdString());
    if (context.is_object()) {
      link.tenantId = stringMember(context, "Tid");
      link.organizerId = stringMember(context, "Oid");
    }
    link.url = url.toString(QUrl::FullyEncoded);
    return !link.threadId.isEmpty();
  }
  return false;
}

QString normalizeLink(const QString& text) {
  Link link;
  return parseLink(text, link) ? link.url : QString();
}

// Words without both a slash and a dot are skipped before parsing. If no word is a link, the whole
// text is tried once.
QString linkFromText(const QString& text) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  for (const QString& part : text.split(spaces, Qt::SkipEmptyParts)) {
    if (!part.contains(QLatin1Char('/')) || !part.contains(QLatin1Char('.'))) continue;
    if (const QString link = normalizeLink(part); !link.isEmpty()) return link;
  }
  return normalizeLink(text);
}

}  // namespace brv::teams
