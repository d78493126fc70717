/*
 * Recognises meeting links and rewrites them into one form. The text is cut into path segments, an
 * optional leading "j" is dropped, and what remains is read by position: organizer, event, a word,
 * session.
 */
#include "meetings/mtslink/links.h"

#include <QRegularExpression>
#include <QUrl>

namespace brv::mtslink {
namespace {

const QRegularExpression& digits() {
  static const QRegularExpression re(QStringLiteral("^\\d+$"));
  return re;
}

}  // namespace

bool parseLink(const QString& text, Link& link) { return parseLink(text, link, endpoints()); }

bool parseLink(const QString& text, Link& link, const Endpoints& e) {
  const QUrl url(text.trimmed(), QUrl::TolerantMode);
  // A link typed without its scheme has no host for QUrl and is refused here.
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString host = url.host().toLower();
  const bool service = isServiceHost(host, e);
  QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!service && (segments.isEmpty() || segments.first() != QLatin1String("j"))) return false;
  if (!segments.isEmpty() && segments.first() == QLatin1String("j")) segments.removeFirst();
  if (segments.size() < 2 || !digits().match(segments.at(1)).hasMatch()) return false;
  // Reached only once the link is accepted, so a refusal leaves the caller's value untouched.
  link = Link{};
  link.host = host;
  link.event = segments.at(1);
  // For /j/12/34/session/56 the segments are now 12, 34, session, 56, so index 3 is the session.
  if (segments.size() > 3 && digits().match(segments.at(3)).hasMatch()) link.session = segments.at(3);
  link.url = QStringLiteral("https://") + (service ? e.webHost : host) + QStringLiteral("/j/") + segments.at(0) +
             QLatin1Char('/') + link.event;
  if (!link.session.isEmpty()) link.url += QStringLiteral("/session/") + link.session;
  return true;
}

QString normalizeLink(const QString& text) {
  Link link;
  return parseLink(text, link) ? link.url : QString();
}

QString linkPattern() {
  return QStringLiteral("https://") + endpoints().webHost + QStringLiteral("/j/<organizer>/<event>/session/<session>");
}

}  // namespace brv::mtslink
