// A small HTTP server on loopback for tests of what the application
// fetches: fixed pages, redirects, and the request lines it was sent (a
// canary that must see none).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv::test {

// Paths and what they answer.
using Pages = std::map<std::string, std::string>;

// A loopback HTTP server answering the paths of `pages` and 404 to the rest,
// one connection at a time; it keeps every request line it read.
class PageServer {
 public:
  explicit PageServer(Pages pages) : pages_(std::move(pages)) {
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
  ~PageServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string line = request.substr(0, request.find("\r\n"));
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
      }
      const std::size_t start = line.find(' ') + 1;
      const std::string path = line.substr(start, line.find(' ', start) - start);
      const auto page = pages_.find(path);
      std::string body = page == pages_.end() ? std::string() : page->second;
      std::string status = page == pages_.end() ? "404 Not Found\r\n" : "200 OK\r\n";
      // A page "-> <address>" redirects there.
      if (body.rfind("-> ", 0) == 0) {
        status = "302 Found\r\nLocation: " + body.substr(3) + "\r\n";
        body.clear();
      }
      // Pages are HTML unless they start otherwise.
      if (!body.empty() && body[0] == '<') status += "Content-Type: text/html\r\n";
      const std::string reply = "HTTP/1.1 " + status +
                                "Content-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  Pages pages_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace brv::test
