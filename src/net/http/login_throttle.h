// Counts failed logins per client: a client that fails too often within the
// window has its logins refused until the window ends; the others, on the
// same address too, log in as before. Thread-safe; the clock is injectable
// for tests.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace brv::net::http {

// The client a login counts against: the peer's address; on loopback the
// program that holds the connection (`process`, 0 when it cannot be told),
// the application's own processes (its web pages, its stream and data
// requests) together as one client of their own; and a browser's requests
// for a page of another site (`foreignPage`) apart from its own pages and
// typed addresses, so that no page makes the operator's browser wait.
std::string loginClient(const std::string& address, long long process, bool ownProcess,
                        bool foreignPage);

class LoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  LoginThrottle();

  void setClock(Clock clock);

  // True while the client's logins are refused.
  bool blocked(const std::string& peer);
  // False when no failure is on record (a client need not be told then).
  bool anyFailures();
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
