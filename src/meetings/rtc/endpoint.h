#pragma once
// One UDP address and port, IPv4 or IPv6, comparable and usable as a map
// key, and convertible to and from the socket address forms.

#include <cstdint>
#include <optional>
#include <string>

struct sockaddr;
struct sockaddr_storage;

namespace brv::rtc {

struct Endpoint {
  bool v6 = false;
  uint8_t address[16] = {};  // 4 bytes used for IPv4
  uint16_t port = 0;

  // A numeric address ("192.0.2.1", "2001:db8::1"); nullopt for anything else.
  static std::optional<Endpoint> parse(const std::string& ip, uint16_t port);
  // An IPv4-mapped IPv6 address comes back as IPv4.
  static std::optional<Endpoint> fromSockaddr(const sockaddr* address);
  // The form a socket of `family` sends to (IPv4 in a mapped IPv6 address
  // on an IPv6 socket); 0 when the family cannot carry it.
  unsigned toSockaddr(int family, sockaddr_storage& out) const;

  std::string ip() const;
  std::string text() const;  // "ip:port", "[ip]:port"
  std::string key() const;   // compact bytes for maps
  bool operator==(const Endpoint& o) const;
  bool operator!=(const Endpoint& o) const { return !(*this == o); }
};

}  // namespace brv::rtc
