// What the benchmarks that drive the running application over TCP share: a
// free loopback port, a connection to one, and one controller's connection
// with its line reader.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <chrono>
#include <random>
#include <string>

#include "../tests/support/free_port.h"

namespace brv::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A port of the given socket type (SOCK_STREAM, SOCK_DGRAM) free on loopback
// for the application this benchmark starts. It is chosen below the
// kernel's ephemeral range (32768-60999), where bind(0) would pick one:
// there another process's outgoing connection can take it in the seconds
// before the application listens, which then fails to start its door. It
// is claimed as the tests and the outside checks claim theirs
// (test::claimPort), so a check running beside the benchmark never chooses
// it too.
inline quint16 freePort(int type = SOCK_STREAM) {
  static std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<int> below(20000, 32000);
  for (;;) {
    const int port = below(pick);
    const int claim = test::claimPort(static_cast<quint16>(port));
    if (claim < 0) continue;
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!free) {
      if (claim > 0) test::dropPortClaim(claim);  // taken by a program that claims no port
      continue;
    }
    return static_cast<quint16>(port);  // the claim stays open for the process's life
  }
}

// A TCP connection to `port` on loopback, from `from` (127.0.0.2 and the
// like, a client of another address) or the usual address when 0; -1 when
// it could not be made.
inline int connectLoopback(quint16 port, quint32 from = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (from != 0) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(from);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One TCP controller: a connection and its line reader.
class Controller {
 public:
  // `answerTimeoutMs`: how long ask() waits for an answer.
  explicit Controller(int answerTimeoutMs = 60000) : answerTimeoutMs_(answerTimeoutMs) {}
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
  ~Controller() {
    if (fd_ >= 0) ::close(fd_);
  }

  // `from`: the loopback address to connect from (127.0.0.2 and the like,
  // a controller of another address); 0 for the usual one.
  bool connectTo(quint16 port, quint32 from = 0) {
    fd_ = connectLoopback(port, from);
    if (fd_ < 0) return false;
    return !line(5000).empty();
  }

  // The answer to one command; empty when none came in time.
  std::string ask(const std::string& command) {
    const std::string text = command + "\r\n";
    ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    return line(answerTimeoutMs_);
  }

 private:
  std::string line(int timeoutMs) {
    const auto start = Clock::now();
    for (;;) {
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text.empty() ? std::string(" ") : text;
      }
      const int left = timeoutMs - static_cast<int>(msSince(start));
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return {};
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  int answerTimeoutMs_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace brv::bench
