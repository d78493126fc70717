// The call media's UDP port against real sockets on this machine.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "call/udp_port.h"

namespace brv::call {
namespace {

// A UDP socket of another program: bound to a free port of the family's
// any-address (IPv6 alone when `v6only`). Closed with the object.
struct Holder {
  explicit Holder(bool ipv6, int port = 0) {
    fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return;
    if (ipv6) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_any;
      a.sin6_port = htons(std::uint16_t(port));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close();
        return;
      }
      socklen_t n = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      this->port = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(std::uint16_t(port));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close();
        return;
      }
      socklen_t n = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      this->port = ntohs(a.sin_port);
    }
  }
  ~Holder() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  int port = 0;
};

// A port nobody holds right now.
int freePort() {
  Holder h(false);
  return h.port;
}

TEST(CallUdpPort, HeldPortsAreRefusedAndTheUsableOneRemembered) {
  forgetUdpPort();
  EXPECT_EQ(takeUdpPort(0), 0);
  EXPECT_EQ(takeUdpPort(-5), 0);
  EXPECT_EQ(takeUdpPort(70000), 0);

  {
    Holder v4(false);
    ASSERT_GT(v4.port, 0);
    EXPECT_FALSE(udpPortUsable(v4.port));
    EXPECT_EQ(takeUdpPort(v4.port), 0);
  }
  {
    // Held on IPv6 only (where the machine has IPv6): still in use.
    Holder v6(true);
    if (v6.port > 0) {
      EXPECT_FALSE(udpPortUsable(v6.port));
      EXPECT_EQ(takeUdpPort(v6.port), 0);
    }
  }

  const int port = freePort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(udpPortUsable(port));
  EXPECT_EQ(takeUdpPort(port), port);
  // Remembered: a later call takes it without a test, even while a socket
  // (our first call's) holds it; forgotten, it is tested again.
  Holder ours(false, port);
  ASSERT_EQ(ours.port, port);
  EXPECT_EQ(takeUdpPort(port), port);
  forgetUdpPort();
  EXPECT_EQ(takeUdpPort(port), 0);
  ours.close();
  EXPECT_EQ(takeUdpPort(port), port);
  forgetUdpPort();
}

}  // namespace
}  // namespace brv::call
