/*
 * Decides from an address given as text whether it is this machine or the local network. Both
 * questions parse the text first, and text that is not an address gets false from both.
 */
#include "net/addresses.h"

#include <QHostAddress>

namespace brv::net {

namespace {

// The address of `text`, with an IPv4-mapped IPv6 address turned into the
// IPv4 address it carries. Null when the text is not an address.
QHostAddress parse(const QString& text) {
  QHostAddress address;
  if (!address.setAddress(text)) return {};
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    bool ok = false;
    // ok stays false for an IPv6 address with no IPv4 form, which is then kept as it is.
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) return QHostAddress(v4);
  }
  return address;
}

bool inV4(quint32 a, quint32 net, int bits) {
  // Shifting 32 bits by 32 is undefined, so a zero prefix gets its mask separately. A prefix of 12
  // shifts by 20 and gives 0xFFF00000.
  const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
  return (a & mask) == (net & mask);
}

bool isLoopback(const QHostAddress& a) {
  if (a.protocol() == QAbstractSocket::IPv4Protocol) return inV4(a.toIPv4Address(), 0x7F000000u, 8);
  if (a.protocol() == QAbstractSocket::IPv6Protocol)
    return a == QHostAddress(QHostAddress::LocalHostIPv6);
  return false;
}

}  // namespace

bool isLoopbackAddress(const QString& text) { return isLoopback(parse(text)); }

bool isLanAddress(const QString& text) {
  const QHostAddress a = parse(text);
  // This machine counts as local network too.
  if (isLoopback(a)) return true;
  if (a.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 v4 = a.toIPv4Address();
    return inV4(v4, 0x0A000000u, 8)       // 10.0.0.0/8
           || inV4(v4, 0xAC100000u, 12)   // 172.16.0.0/12
           || inV4(v4, 0xC0A80000u, 16)   // 192.168.0.0/16
           || inV4(v4, 0xA9FE0000u, 16);  // 169.254.0.0/16
  }
  if (a.protocol() == QAbstractSocket::IPv6Protocol) {
    const Q_IPV6ADDR v6 = a.toIPv6Address();
    // Masking off the lowest bit accepts 0xFC and 0xFD. The second range accepts second bytes from
    // 0x80 to 0xBF.
    return (v6[0] & 0xFE) == 0xFC                         // fc00::/7
           || (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);  // fe80::/10
  }
  return false;
}

}  // namespace brv::net
