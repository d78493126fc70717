/*
 * Finds the address that keeps media traffic out of a tunnel. directAddress first learns which
 * source address the system would use towards the host, then matches it against the interface
 * list. If it belongs to a tunnel, a physical interface's IPv4 address is returned. An empty
 * string covers every other outcome: no route, no tunnel, or no suitable interface.
 */
#include "meetings/media/direct_address.h"

#include <QNetworkInterface>
#include <QUdpSocket>

namespace brv::media {

bool isTunnelInterface(const NetInterface& iface) {
  if (iface.kind == NetInterface::Kind::Virtual || iface.kind == NetInterface::Kind::Ppp) return true;
  if (iface.pointToPoint) return true;
  // Names are checked as well as kinds, since a tunnel may be listed under another kind. A name
  // such as "utun3" or "wg0" matches by its start.
  const QString name = iface.name.toLower();
  for (const char* prefix : {"utun", "tun", "tap", "ppp", "wg", "ipsec"})
    if (name.startsWith(QLatin1String(prefix), Qt::CaseSensitive)) return true;
  return false;
}

std::string pickDirectAddress(const QHostAddress& local, const std::vector<NetInterface>& interfaces) {
  if (local.isNull()) return {};
  bool tunnel = false;
  // The tunnel test runs over the whole list before any choice is made, because the physical
  // interface may be listed ahead of the tunnel.
  for (const NetInterface& iface : interfaces)
    for (const QHostAddress& a : iface.addresses)
      if (a.isEqual(local) && isTunnelInterface(iface)) tunnel = true;
  if (!tunnel) return {};
  for (const NetInterface& iface : interfaces) {
    if (isTunnelInterface(iface) || !iface.up || !iface.running || iface.loopback) continue;
    if (iface.kind != NetInterface::Kind::Ethernet && iface.kind != NetInterface::Kind::Wifi) continue;
    for (const QHostAddress& a : iface.addresses) {
      // Link-local addresses (169.254.x.x) are passed over because they don't reach beyond the
      // local link.
      if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || a.isLinkLocal()) continue;
      return a.toString().toStdString();
    }
  }
  return {};
}

std::vector<NetInterface> systemInterfaces() {
  std::vector<NetInterface> out;
  for (const QNetworkInterface& q : QNetworkInterface::allInterfaces()) {
    NetInterface n;
    n.name = q.name();
    switch (q.type()) {
      case QNetworkInterface::Ethernet:
        n.kind = NetInterface::Kind::Ethernet;
        break;
      case QNetworkInterface::Wifi:
        n.kind = NetInterface::Kind::Wifi;
        break;
      case QNetworkInterface::Virtual:
        n.kind = NetInterface::Kind::Virtual;
        break;
      case QNetworkInterface::Ppp:
        n.kind = NetInterface::Kind::Ppp;
        break;
      case QNetworkInterface::Loopback:
        n.kind = NetInterface::Kind::Loopback;
        break;
      default:
        n.kind = NetInterface::Kind::Other;
    }
    const auto flags = q.flags();
    n.up = flags.testFlag(QNetworkInterface::IsUp);
    n.running = flags.testFlag(QNetworkInterface::IsRunning);
    n.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
    n.pointToPoint = flags.testFlag(QNetworkInterface::IsPointToPoint);
    for (const QNetworkAddressEntry& e : q.addressEntries()) n.addresses.push_back(e.ip());
    out.push_back(std::move(n));
  }
  return out;
}

namespace {

QHostAddress systemRoute(const QString& host) {
  QUdpSocket socket;
  // Connecting a UDP socket sends no datagram to the host; it makes the system choose a route,
  // which fixes the local address read below.
  socket.connectToHost(host, 3478, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
  if (!socket.waitForConnected(1500)) return {};
  return socket.localAddress();
}

}  // namespace

std::string directAddress(const QString& host, const DirectAddressProbe& probe) {
  // A failed lookup or a timeout gives a null address, and the interfaces are then not listed at
  // all.
  const QHostAddress local = probe.route ? probe.route(host) : systemRoute(host);
  if (local.isNull()) return {};
  return pickDirectAddress(local, probe.interfaces ? probe.interfaces() : systemInterfaces());
}

}  // namespace brv::media
