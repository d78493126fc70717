/*
 * Walks the network interfaces Qt reports and collects IPv4 addresses as text, afresh on each
 * call, so a changed network shows at the next one.
 */
#include "call/lan_addresses.h"

#include <QNetworkInterface>

namespace brv::call {

QList<QString> lanAddresses() {
  QList<QString> out;
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    const auto flags = nic.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
      const QHostAddress ip = entry.ip();
      // An interface that passed the flags may still carry IPv6 or link-local entries, so each
      // address is tested too.
      if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
        continue;
      out << ip.toString();
    }
  }
  return out;
}

}  // namespace brv::call
