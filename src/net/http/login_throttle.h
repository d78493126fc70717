// Counts failed logins per peer: a peer that fails too often within the
// window has its logins refused until the window ends. Thread-safe; the
// clock is injectable for tests.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace brv::net::http {

class LoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  LoginThrottle();

  void setClock(Clock clock);

  // True while the peer's logins are refused.
  bool blocked(const std::string& peer);
  void recordFailure(const std::string& peer);
  // Seconds until a blocked peer may try again (at least 1).
  int retryAfterSeconds(const std::string& peer);

 private:
  struct Record {
    std::chrono::steady_clock::time_point windowStart;
    int failures = 0;
  };

  void pruneLocked(std::chrono::steady_clock::time_point now);

  std::mutex mutex_;
  Clock clock_;
  std::map<std::string, Record> peers_;
};

}  // namespace brv::net::http
