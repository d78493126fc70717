#include "control/osc/osc_reader.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace brv::osc {

namespace {

// The system's buffer of the socket, as far as it grants: room for what
// comes while the reader waits for a processor.
constexpr int kReceiveBuffer = 4 << 20;
// Datagrams read before the reader looks whether it is asked to stop.
constexpr int kReadsPerLook = 256;

}  // namespace

void SocketReader::start(int fd, Got got, Tick tick) {
  stop();
  if (fd < 0) return;
  const int one = 1, buffer = kReceiveBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // Each datagram read carries the count of those the socket dropped.
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return;
  thread_ = std::thread(
      [this, fd, got = std::move(got), tick = std::move(tick)] { loop(fd, got, tick); });
}

void SocketReader::stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (wake_ >= 0) ::close(wake_);
  wake_ = -1;
}

void SocketReader::loop(int fd, const Got& got, const Tick& tick) {
  std::vector<char> buffer(65536);
  // The socket's own count goes on from what earlier sockets dropped.
  const std::uint64_t before = systemDrops_.load(std::memory_order_relaxed);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, tick ? kTickMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (tick) tick();
    if (ready == 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) return;
    for (int k = 0; k < kReadsPerLook; ++k) {
      sockaddr_in from{};
      iovec io{buffer.data(), buffer.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
      msghdr header{};
      header.msg_name = &from;
      header.msg_namelen = sizeof from;
      header.msg_iov = &io;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);
      if (n < 0) break;  // nothing more now (or an error the next poll tells)
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
          std::uint32_t dropped = 0;
          std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
          systemDrops_.store(before + dropped, std::memory_order_relaxed);
        }
      if (from.sin_family != AF_INET) continue;
      // The datagram is read whole up to 64 KiB, as the socket would give it.
      const qsizetype size = std::min<qsizetype>(n, static_cast<qsizetype>(buffer.size()));
      got({QByteArray(buffer.data(), size), QHostAddress(ntohl(from.sin_addr.s_addr)),
           ntohs(from.sin_port),
           std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count()});
    }
  }
}

}  // namespace brv::osc
