// Failed guesses of a secret (the web login, a call's password) over all
// clients together: a guesser with many addresses (a routed prefix, an IPv6
// network) passes every per-client count, so once more than `allowed`
// guesses failed within the window the limit holds. While it holds, a
// client that failed a guess waits before its next one, each failure
// doubling the wait up to `maxWait`, and every client that has not given
// the right secret before (a newcomer or a failing one, whatever its
// address) is let try one at a time, `turnEvery` apart, so that fresh
// addresses buy a guesser no more than that rate. The turn is not a race:
// a free turn goes to whoever asks, unless a client that asked before and
// came back ranks before it: the client whose network (an IPv4 /16, an
// IPv6 /48) has guessed least recently, then whose own address has, then
// that has asked longest. A newcomer with the right secret so gets in on
// one of its next tries however fast the guesser asks from its addresses
// (a client that stops asking for `patience` leaves the line). A client
// that gave the right secret keeps its access throughout. The hold ends
// once no guess failed for `quiet`: after the guessing stops everyone
// tries as before within that time. The clients it remembers (failing,
// asking, and the networks and clients that guessed) are at most
// `knownClients` each, the oldest forgotten first (a forgotten one is a
// newcomer again, held to the one turn). Thread-safe; the clock is
// injectable for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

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
    // A client refused its turn keeps its place in line while it asks
    // again within this.
    Duration patience = std::chrono::seconds(2);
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
  // The client gave the right secret: it is never held for others' guesses,
  // and the turn it was let in on, when it was the last one taken, is given
  // back.
  void recordSuccess(const std::string& client);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A client waiting for the turn, with when its network and itself last
  // guessed as of its last asking (never: min).
  struct Asker {
    std::string network;
    TimePoint firstAsked;
    TimePoint lastAsked;
    TimePoint networkGuessed;
    TimePoint clientGuessed;
    int asks = 0;
    auto rank() const { return std::make_tuple(networkGuessed, clientGuessed, firstAsked); }
  };

  int waitLocked(const std::string& client, TimePoint now, bool take);
  void noteFailingLocked(const std::string& client, TimePoint now);
  // Files the client in the line, or renews its place; null when the line
  // is full of clients that rank before it.
  Asker* fileLocked(const std::string& client, TimePoint now);
  // The client the free turn waits for: the first in line of those that
  // asked again.
  void chooseLocked(TimePoint now);
  void noteGuessLocked(const std::string& client, TimePoint now);
  void endHoldLocked();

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
  // While the limit holds: the clients asking for the turn, and the last
  // guess (one let in, or a failure) of each client and network.
  std::map<std::string, Asker> askers_;
  std::string chosen_;  // the first in line, once the turn is free
  // The last turn taken: by whom, and what it replaced (the next turn's
  // time, the network's last guess), so that a right secret gives it back.
  struct TakenTurn {
    std::string client;
    TimePoint nextTurn{};
    std::optional<TimePoint> networkGuessed;
  };
  std::optional<TakenTurn> lastTaken_;
  std::map<std::string, TimePoint> clientGuessed_;
  std::map<std::string, TimePoint> networkGuessed_;
};

// The network a client's guesses are judged together with: its address's
// IPv4 /16 or IPv6 /48 (the address is the client's text up to its first
// space); a text that is no address stands for itself.
std::string guessNetwork(const std::string& client);

}  // namespace brv::net::http
