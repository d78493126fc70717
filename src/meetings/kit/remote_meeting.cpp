/*
 * Chooses the network route and the media address filter for a meeting, depending on whether a
 * remote caller named it. Signalling is judged by the connector behind the proxy, while media
 * threads ask the returned predicate about each address.
 */
#include "meetings/kit/remote_meeting.h"

#include <QHostAddress>
#include <QUrl>

#include "app/remote_address.h"
#include "app/remote_connector.h"
#include "meetings/kit/test_hosts.h"

namespace brv::meet {

QNetworkProxy meetingProxy(bool remote) {
  const RemoteConnector& connector = RemoteConnector::get();
  if (!remote || connector.port() == 0) return QNetworkProxy(QNetworkProxy::DefaultProxy);
  RemoteConnector::get().setRule(currentRemoteAddressRule());
  return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), connector.port(),
                       QString::fromLatin1(RemoteConnector::kRemoteUser), connector.password());
}

RefusedAddress meetingAddressRule(bool remote, const QString& link) {
  if (!remote) return {};
  const RemoteAddressRule rule = currentRemoteAddressRule();
  const QUrl server = testRedirect(QUrl(link));
  const bool localServer =
      hostNamesThisMachine(server.host()) &&
      remoteAddressRefusal(server.toString(QUrl::FullyEncoded), rule).isEmpty();
  // An empty function means no address is refused.
  if (localServer) return {};
  // The rule is captured by value, so the media threads use this snapshot and not the live
  // settings; a later change needs a new predicate.
  return [rule](const std::string& address, std::uint16_t port) {
    const QHostAddress literal(QString::fromStdString(address));
    // ICE sends only to addresses; a name is not looked up for it.
    if (literal.isNull()) return false;
    // Brackets keep an IPv6 address's colons apart from the one before the port.
    const QString host = literal.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + literal.toString() + QLatin1Char(']')
                             : literal.toString();
    return !remoteAddressRefusal(
                QStringLiteral("udp://") + host + QLatin1Char(':') + QString::number(port), rule)
                .isEmpty();
  };
}

}  // namespace brv::meet
