#include "call/udp_port.h"

#include "meetings/rtc/udp_mux.h"

#include <QDebug>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brv::call {
namespace {

std::mutex& portMutex() {
  static std::mutex m;
  return m;
}
int& cachedPort() {
  static int port = 0;
  return port;
}

// 0 when the bind succeeds, else errno. No SO_REUSEADDR/SO_REUSEPORT: the
// bind fails while any other socket holds the port.
int tryBind(bool ipv6, int port) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int rc = 0;
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  }
  const int error = rc == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

bool udpPortUsable(int port) {
  if (port < 1 || port > 65535) return false;
  if (tryBind(false, port) != 0) return false;
  // A machine without IPv6 is fine; a port held on IPv6 is not.
  return tryBind(true, port) != EADDRINUSE;
}

int takeUdpPort(int port) {
  if (port <= 0 || port > 65535) return 0;
  std::lock_guard lock(portMutex());
  // A call of ours on the shared socket of that port holds it: no test.
  if (port == cachedPort() || rtc::UdpMux::held(std::uint16_t(port))) return port;
  if (udpPortUsable(port)) {
    cachedPort() = port;
    return port;
  }
  qWarning().noquote() << "Brivane Call: UDP port" << port
                       << "is in use by another program — direct calls use any UDP port";
  return 0;
}

void forgetUdpPort() {
  std::lock_guard lock(portMutex());
  cachedPort() = 0;
}

}  // namespace brv::call
