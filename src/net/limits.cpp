/*
 * Works out the connection cap and each client's share of unsent output, and sets the keepalive
 * options of a socket.
 */
#include "net/limits.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>

namespace brv::net {

int connectionCap(int setting) {
  int cap = std::max(1, setting);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // With 1024 descriptors 768 connections fit, so a setting of 1000 becomes 768; with 200 the
    // room is negative and the cap is 1.
    const long long room = static_cast<long long>(limit.rlim_cur) - kDescriptorReserve;
    cap = static_cast<int>(std::clamp<long long>(room, 1, cap));
  }
  return cap;
}

qint64 unsentShare(const ServerLimits& limits, qsizetype clients) {
  qint64 share = limits.maxUnsentPerClient;
  // With the default limits 8 clients still get 32 MiB each, 32 clients get 8 MiB.
  if (limits.maxUnsentTotal > 0)
    share = std::min(share, limits.maxUnsentTotal / std::max<qsizetype>(1, clients));
  return share;
}

void enableKeepAlive(qintptr socketDescriptor) {
  const int fd = static_cast<int>(socketDescriptor);
  const int on = 1, idle = 60, interval = 10, count = 6;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace brv::net
