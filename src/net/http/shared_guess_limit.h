// Failed guesses of a secret (the web login, a call's password) over all
// clients together: a guesser with many addresses (a routed prefix, an IPv6
// network) passes every per-client count, so once more than `allowed`
// guesses failed within the window the limit holds. While it holds, a
// client that failed a guess waits before its next one, each failure
// doubling the wait up to `maxWait`, and every client that has not given
// the right secret before (a newcomer or a failing one, whatever its
// address) is let try one at a time, `turnEvery` apart, so that fresh
// addresses buy a guesser no more than that rate while a newcomer with the
// right secret still gets in. A client that gave the right secret keeps
// its access throughout. The hold ends once no guess failed for `quiet`:
// after the guessing stops everyone tries as before within that time. The
// failing clients it remembers are at most `knownClients`, the oldest
// forgotten first (a forgotten one is a newcomer again, held to the one
// turn). Thread-safe; the clock is injectable for tests.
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
    int allowed = 30;  // failures within the window before the limit holds
    Duration window = std::chrono::seconds(60);
    Duration firstWait = std::chrono::seconds(1);
    Duration maxWait = std::chrono::minutes(5);
    // The hold ends this long after the last failure.
    Duration quiet = std::chrono::seconds(20);
    // While it holds, one guess this often of all the clients not known.
    Duration turnEvery = std::chrono::seconds(1);
    std::size_t knownClients = 4096;  // clients remembered as logged in, and as failing
  };

  explicit SharedGuessLimit(Limits limits);
  SharedGuessLimit() : SharedGuessLimit(Limits{}) {}

  void setClock(Clock clock);

  // Whole seconds (at least 1) `client` waits before its next guess; 0 when
  // it may guess now. Asks only: it takes no newcomer's turn.
  int waitSeconds(const std::string& client);
  // As waitSeconds, but a client let in while the limit holds takes the
  // turn: call it once for each guess about to be checked.
  int admit(const std::string& client);
  void recordFailure(const std::string& client);
  // The client gave the right secret: it is never held for others' guesses.
  void recordSuccess(const std::string& client);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  int waitLocked(const std::string& client, TimePoint now, bool take);
  void noteFailingLocked(const std::string& client, TimePoint now);

  Limits limits_;
  std::mutex mutex_;
  Clock clock_;
  std::deque<TimePoint> failures_;  // within the window
  TimePoint lastFailure_{};
  TimePoint holdUntil_{};
  int level_ = 0;  // failures since the hold began; 0 while it does not hold
  TimePoint nextTurn_{};
  std::map<std::string, TimePoint> known_;
  // Clients by their last failure, within `quiet`.
  std::map<std::string, TimePoint> failing_;
};

}  // namespace brv::net::http
