// Address tests behind the LAN-only and local-login rules. Pure functions;
// any thread.
#pragma once

#include <QString>

namespace brv::net {

// True for 127.0.0.0/8 and ::1 (also written as an IPv4-mapped address).
bool isLoopbackAddress(const QString& address);

// True for loopback, private-use (10/8, 172.16/12, 192.168/16, fc00::/7)
// and link-local (169.254/16, fe80::/10) addresses; an IPv4-mapped IPv6
// address is judged by the IPv4 address it carries. False for anything else
// and for a text that is not an address.
bool isLanAddress(const QString& address);

}  // namespace brv::net
