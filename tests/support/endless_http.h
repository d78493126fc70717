// A loopback HTTP server on a thread of its own that answers every request
// with status 200 and a chunked body without end (up to 256 MiB a
// connection, past any bound a reader should keep), for the tests of what
// the application reads from a server. A request for /moved is sent on to
// / with a 307, so the endless answer comes after a redirect; one for /kept
// too, but its connection stays open, and the request that follows the
// redirect on it gets the endless answer there.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace brv::test {

class EndlessHttp {
 public:
  EndlessHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 8) != 0) return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~EndlessHttp() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // Answers the reader stopped taking, and the most body bytes one took.
  int ended() const { return ended_; }
  std::int64_t mostSent() const { return mostSent_; }
  // Every body byte sent so far, on all connections.
  std::int64_t sent() const { return sent_; }

 private:
  void serve() {
    const std::string piece(65536, 'x');
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    const std::string chunk = size + piece + "\r\n";
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      answer(client, chunk);
    }
  }
  void answer(int client, const std::string& chunk) {
    char request[4096];
    ssize_t got = ::recv(client, request, sizeof request - 1, 0);
    request[std::max<ssize_t>(got, 0)] = 0;
    const char* path = std::strchr(request, ' ');
    if (path && std::strncmp(path, " /kept ", 7) == 0) {
      const std::string kept =
          "HTTP/1.1 307 Temporary Redirect\r\nLocation: /\r\nContent-Length: 0\r\n\r\n";
      ::send(client, kept.data(), kept.size(), MSG_NOSIGNAL);
      // The client sends what follows the redirect here (after what is
      // left of the first request's body), or gives the connection up.
      const timeval wait{5, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      std::string next;
      while (next.find(" / HTTP/1.1\r\n") == std::string::npos) {
        got = ::recv(client, request, sizeof request, 0);
        if (got <= 0 || next.size() > 65536) {
          ::close(client);
          return;
        }
        next.append(request, got);
      }
      path = " / ";
    }
    if (path && std::strncmp(path, " /moved ", 8) == 0) {
      const std::string moved =
          "HTTP/1.1 307 Temporary Redirect\r\nLocation: /\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n";
      ::send(client, moved.data(), moved.size(), MSG_NOSIGNAL);
      // What is left of the request is read until the client closes, so
      // closing here resets nothing before the client has the answer.
      ::shutdown(client, SHUT_WR);
      const timeval wait{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      while (::recv(client, request, sizeof request, 0) > 0) {
      }
      ::close(client);
      return;
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n";
    ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    std::int64_t sent = 0;
    while (!stop_ && sent < (256LL << 20)) {
      const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
      sent_ += n;
      mostSent_ = std::max<std::int64_t>(mostSent_, sent);
    }
    ::close(client);
    ++ended_;
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  std::atomic<std::int64_t> mostSent_{0};
  std::atomic<std::int64_t> sent_{0};
  std::thread thread_;
};

}  // namespace brv::test
