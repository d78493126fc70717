// Failed guesses of a secret (the web login, a call's password) over all
// clients together: a guesser with many addresses passes every per-client
// count, so once more than `allowed` guesses failed within the window, a
// client that failed a guess waits before its next one, and each failure
// after that doubles the wait, up to `maxWait`. The waits stay this long
// until failures stop for `quiet`. Failures slow only the clients that
// fail: a client that gave the right secret keeps its access throughout,
// and one that has not guessed wrong tries as before, so a newcomer with
// the right secret is let in while others guess. Should more clients fail
// than it remembers (`knownClients`), every client that has not given the
// right secret waits until failures stop for `quiet`, so no guesser gains
// by addresses past what is remembered. Thread-safe; the clock is
// injectable for tests.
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
    std::size_t knownClients = 4096;  // clients remembered as logged in, and as failing
  };

  explicit SharedGuessLimit(Limits limits);
  SharedGuessLimit() : SharedGuessLimit(Limits{}) {}

  void setClock(Clock clock);

  // Whole seconds (at least 1) `client` waits before its next guess; 0 when
  // it may guess now (always for a client that has not failed, unless more
  // failed than are remembered).
  int waitSeconds(const std::string& client);
  void recordFailure(const std::string& client);
  // The client gave the right secret: it is never held for others' guesses.
  void recordSuccess(const std::string& client);

 private:
  void noteFailingLocked(const std::string& client, std::chrono::steady_clock::time_point now);

  Limits limits_;
  std::mutex mutex_;
  Clock clock_;
  std::deque<std::chrono::steady_clock::time_point> failures_;  // within the window
  std::chrono::steady_clock::time_point lastFailure_{};
  std::chrono::steady_clock::time_point holdUntil_{};
  int level_ = 0;  // holds since failures last stopped
  std::map<std::string, std::chrono::steady_clock::time_point> known_;
  // Clients by their last failure, within `quiet`.
  std::map<std::string, std::chrono::steady_clock::time_point> failing_;
  // Until then every client not known waits: more failed than failing_ holds.
  std::chrono::steady_clock::time_point everyoneUntil_{};
};

}  // namespace brv::net::http
