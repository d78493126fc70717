// Counts failed logins per client: a client that fails too often within the
// window has its logins refused until the window ends; the others, on the
// same address too, log in as before. Failures are also counted over all
// clients together (shared_guess_limit.h): once they pile up, a client that
// failed waits a rising time before its next login and the clients that
// have not logged in before take turns, so that a guesser with many
// addresses gains little by them, while a client that logged in before and
// this machine's own programs log in as before, and a newcomer with the
// right password gets in on its turn. Thread-safe; the clock is injectable
// for tests.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "net/http/shared_guess_limit.h"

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

  // True while the client's logins are refused; false takes the client's
  // turn, so call it once for each login about to be checked. A program of
  // this machine (`thisMachine`) waits only for its own failures, never for
  // others'.
  bool blocked(const std::string& peer, bool thisMachine = false);
  // False when no failure is on record (a client need not be told then).
  bool anyFailures();
  void recordFailure(const std::string& peer);
  // The client logged in right: failures of other clients never hold it.
  void recordSuccess(const std::string& peer);
  // Seconds until a blocked peer may try again (at least 1).
  int retryAfterSeconds(const std::string& peer, bool thisMachine = false);

 private:
  struct Record {
    std::chrono::steady_clock::time_point windowStart;
    int failures = 0;
  };

  void pruneLocked(std::chrono::steady_clock::time_point now);

  std::mutex mutex_;
  Clock clock_;
  std::map<std::string, Record> peers_;
  SharedGuessLimit shared_;
};

}  // namespace brv::net::http
