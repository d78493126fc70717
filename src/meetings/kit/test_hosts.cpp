/*
 * Looks a URL's host up in a comma-separated map from the environment and swaps in the mapped host
 * and port. An entry that does not qualify is passed over, so a later one for the same host can
 * still match, and with no match the URL comes back unchanged.
 */
#include "meetings/kit/test_hosts.h"

#include <QHostAddress>
#include <QStringList>
#include <QtGlobal>

namespace brv::meet {

QUrl testRedirect(const QUrl& url) {
  if (!qEnvironmentVariableIsSet("BRV_TEST")) return url;
  const QString map = qEnvironmentVariable("BRV_TEST_HOSTS");
  const QString host = url.host().toLower();
  for (const QString& entry : map.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq <= 0 || entry.left(eq).trimmed().toLower() != host) continue;
    const QString target = entry.mid(eq + 1).trimmed();
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
    // gives "[::1]" and 8080.
    const int colon = target.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) continue;
    QString address = target.left(colon);
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
      address = address.mid(1, address.size() - 2);
    bool ok = false;
    const int port = target.mid(colon + 1).toInt(&ok);
    const QHostAddress a(address);
    if (!ok || port <= 0 || port > 65535 || a.isNull() || !a.isLoopback()) continue;
    QUrl out = url;
    out.setHost(address);
    out.setPort(port);
    return out;
  }
  return url;
}

}  // namespace brv::meet
