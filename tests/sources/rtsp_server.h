// A small RTSP server on 127.0.0.1 whose answers a test writes, and a UDP
// pair of ports that counts the datagrams sent to it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv::test {

inline int boundLoopback(int type, int port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline int boundPort(int fd) {
  sockaddr_in at{};
  socklen_t size = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  return ntohs(at.sin_port);
}

class RtspServer {
 public:
  // The answer to a request's method and whole text: its lines, each ending
  // in CRLF, without CSeq (which the server adds after the status line),
  // and a blank line and a body when there is one.
  using Answer = std::function<std::string(const std::string& method, const std::string& request)>;

  explicit RtspServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = boundLoopback(SOCK_STREAM, 0);
    if (fd_ < 0 || ::listen(fd_, 8) != 0) return;
    port_ = boundPort(fd_);
    thread_ = std::thread([this] { serve(); });
  }
  ~RtspServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> methods() {
    std::lock_guard lock(mutex_);
    return methods_;
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string pending;
      char buffer[2048];
      for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          pending.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        const std::string method = request.substr(0, request.find(' '));
        std::string cseq = "0";
        if (const std::size_t at = request.find("CSeq: "); at != std::string::npos)
          cseq = request.substr(at + 6, request.find("\r\n", at) - at - 6);
        {
          std::lock_guard lock(mutex_);
          methods_.push_back(method);
        }
        std::string reply = answer_(method, request);
        if (reply.find("\r\n\r\n") == std::string::npos) reply += "\r\n";
        reply.insert(reply.find("\r\n") + 2, "CSeq: " + cseq + "\r\n");
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }

  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> methods_;
};

// Two neighbouring UDP ports on 127.0.0.1 (an RTP port and its RTCP port).
class UdpCanary {
 public:
  UdpCanary() {
    for (int attempt = 0; attempt < 50 && fds_[1] < 0; ++attempt) {
      if (fds_[0] >= 0) ::close(fds_[0]);
      fds_[0] = boundLoopback(SOCK_DGRAM, 0);
      port_ = boundPort(fds_[0]);
      if (port_ % 2) continue;
      fds_[1] = boundLoopback(SOCK_DGRAM, port_ + 1);
    }
  }
  ~UdpCanary() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int port() const { return port_; }
  // The datagrams that came to either port so far.
  int datagrams() {
    char buffer[2048];
    for (int fd : fds_)
      while (fd >= 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) ++count_;
    return count_;
  }

 private:
  int fds_[2] = {-1, -1};
  int port_ = 0;
  int count_ = 0;
};

}  // namespace brv::test
