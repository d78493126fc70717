// An HTTP server on 127.0.0.1 at a free port (cpp-httplib on its own
// thread), standing in for the update service in tests and benchmarks.
#pragma once

#include <httplib.h>

#include <QString>
#include <thread>

namespace brv::test {

// A server on 127.0.0.1 at a free port; routes are added before start().
class LoopbackServer {
 public:
  httplib::Server http;

  ~LoopbackServer() { stop(); }
  void start() {
    port_ = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::yield();
  }
  void stop() {
    if (thread_.joinable()) {
      http.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  QString base() const { return QString("http://127.0.0.1:%1").arg(port_); }

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace brv::test
