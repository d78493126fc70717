// Failed guesses of a secret (the web login, a call's password) over all
// clients together: a guesser with many addresses passes every per-client
// count, so once more than `allowed` guesses failed within the window, a
// client that has not given the right secret before waits, and each failure
// after that doubles the wait, up to `maxWait`. The waits stay this long
// until failures stop for `quiet`. A client that gave the right secret keeps
// its access throughout. Thread-safe; the clock is injectable for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace brv::net::http {

class SharedGuessLimit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Duration = std::chrono::steady_clock::duration;

  struct Limits {
    int allowed = 30;  // failures within the window before anyone waits
    Duration window = std::chrono::seconds(60);
    Duration firstWait = std::chrono::seconds(1);
    Duration maxWait = std::chrono::minutes(5);
    Duration quiet = std::chrono::minutes(10);
    std::size_t knownClients = 4096;  // clients remembered as having logged in
  };

  explicit SharedGuessLimit(Limits limits);
  SharedGuessLimit() : SharedGuessLimit(Limits{}) {}

  void setClock(Clock clock);

  // Whole seconds (at least 1) `client` waits before its next guess; 0 when
  // it may guess now.
  int waitSeconds(const std::string& client);
  void recordFailure(const std::string& client);
  // The client gave the right secret: it is never held for others' guesses.
  void recordSuccess(const std::string& client);

 private:
  Limits limits_;
  std::mutex mutex_;
  Clock clock_;
  std::deque<std::chrono::steady_clock::time_point> failures_;  // within the window
  std::chrono::steady_clock::time_point lastFailure_{};
  std::chrono::steady_clock::time_point holdUntil_{};
  int level_ = 0;  // holds since failures last stopped
  std::map<std::string, std::chrono::steady_clock::time_point> known_;
};

}  // namespace brv::net::http
