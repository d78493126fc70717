/*
 * Converts addresses between text, socket structures and a fixed byte form. IPv4-mapped IPv6
 * addresses are turned into plain IPv4 on the way in, so one peer compares equal and has one key
 * whichever socket family reported it; toSockaddr() maps them again for an IPv6 socket.
 */
#include "endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace brv::rtc {

std::optional<Endpoint> Endpoint::parse(const std::string& ip, uint16_t port) {
  Endpoint e;
  e.port = port;
  if (inet_pton(AF_INET, ip.c_str(), e.address) == 1) return e;
  std::string text = ip;
  // A zone is cut off and not kept: "fe80::1%eth0" is parsed as "fe80::1".
  if (const size_t percent = text.find('%'); percent != std::string::npos) text.resize(percent);
  if (inet_pton(AF_INET6, text.c_str(), e.address) != 1) return std::nullopt;
  e.v6 = true;
  // The bytes are copied out: the address array has no in6_addr alignment.
  in6_addr parsed;
  std::memcpy(&parsed, e.address, sizeof parsed);
  if (IN6_IS_ADDR_V4MAPPED(&parsed)) {
    std::memmove(e.address, e.address + 12, 4);
    std::memset(e.address + 4, 0, 12);
    e.v6 = false;
  }
  return e;
}

std::optional<Endpoint> Endpoint::fromSockaddr(const sockaddr* address) {
  Endpoint e;
  if (address->sa_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(e.address, &a->sin_addr, 4);
    e.port = ntohs(a->sin_port);
    return e;
  }
  if (address->sa_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    e.port = ntohs(a->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
      std::memcpy(e.address, reinterpret_cast<const uint8_t*>(&a->sin6_addr) + 12, 4);
    } else {
      e.v6 = true;
      std::memcpy(e.address, &a->sin6_addr, 16);
    }
    return e;
  }
  return std::nullopt;
}

unsigned Endpoint::toSockaddr(int family, sockaddr_storage& out) const {
  std::memset(&out, 0, sizeof out);
  if (family == AF_INET) {
    if (v6) return 0;
    auto* a = reinterpret_cast<sockaddr_in*>(&out);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    std::memcpy(&a->sin_addr, address, 4);
    return sizeof(sockaddr_in);
  }
  // Every family other than AF_INET is filled in as IPv6.
  auto* a = reinterpret_cast<sockaddr_in6*>(&out);
  a->sin6_family = AF_INET6;
  a->sin6_port = htons(port);
  auto* bytes = reinterpret_cast<uint8_t*>(&a->sin6_addr);
  if (v6) {
    std::memcpy(bytes, address, 16);
  } else {
    // Bytes 0 to 9 must be zero in a mapped address, which the memset above has seen to.
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(bytes + 12, address, 4);
  }
  return sizeof(sockaddr_in6);
}

std::string Endpoint::ip() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, address, text, sizeof text);
  return text;
}

std::string Endpoint::text() const {
  return (v6 ? "[" + ip() + "]" : ip()) + ":" + std::to_string(port);
}

std::string Endpoint::key() const {
  // One tag byte, two port bytes with the high one first, then 4 or 16 address bytes. Port 5000
  // gives 0x13 0x88. The key may contain zero bytes, so it must not be handled as a C string.
  std::string k(v6 ? 19 : 7, '\0');
  k[0] = v6 ? '6' : '4';
  k[1] = char(port >> 8);
  k[2] = char(port & 0xFF);
  std::memcpy(k.data() + 3, address, v6 ? 16 : 4);
  return k;
}

bool Endpoint::operator==(const Endpoint& o) const {
  return v6 == o.v6 && port == o.port && std::memcmp(address, o.address, v6 ? 16 : 4) == 0;
}

}  // namespace brv::rtc
