/*
 * Refuses logins on two counts: a fixed window of failures per client string, kept here, and the
 * limit shared by all clients. A failure is entered in both, a success only in the shared one, so
 * a client's own count stands until its window ends. The mutex guards the records and this class's
 * clock, and is never held during a call into the shared limit.
 */
#include "net/http/login_throttle.h"

#include <algorithm>

#include "net/http/http_limits.h"

namespace brv::net::http {

std::string loginClient(const std::string& address, long long process, bool ownProcess,
                        bool foreignPage) {
  // The suffixes keep clients on one address apart: address A with process 412 and a foreign page
  // gives "A process 412 foreign page".
  std::string client = address;
  if (ownProcess)
    client += " own processes";
  else if (process > 0)
    client += " process " + std::to_string(process);
  if (foreignPage) client += " foreign page";
  return client;
}

LoginThrottle::LoginThrottle()
    : clock_([] { return std::chrono::steady_clock::now(); }),
      shared_({.allowed = kLoginFailuresAllClients, .window = kLoginWindow}) {}

void LoginThrottle::setClock(Clock clock) {
  shared_.setClock(clock);
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

bool LoginThrottle::blocked(const std::string& peer, bool thisMachine) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = peers_.find(peer);
    if (it != peers_.end() && it->second.failures >= kLoginFailuresAllowed &&
        clock_() - it->second.windowStart < kLoginWindow)
      return true;
  }
  // Only a login about to be checked takes the shared turn.
  return !thisMachine && shared_.admit(peer) > 0;
}

void LoginThrottle::recordSuccess(const std::string& peer) { shared_.recordSuccess(peer); }

bool LoginThrottle::anyFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !peers_.empty();
}

void LoginThrottle::recordFailure(const std::string& peer) {
  shared_.recordFailure(peer);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  // A known client adds no record, so only a new one needs room made for it.
  if (peers_.size() >= kLoginPeersTracked && !peers_.count(peer)) pruneLocked(now);
  Record& r = peers_[peer];
  // The window runs from its first failure and later ones do not extend it; a new record has zero
  // failures and so starts here.
  if (r.failures == 0 || now - r.windowStart >= kLoginWindow) {
    r.windowStart = now;
    r.failures = 0;
  }
  ++r.failures;
}

int LoginThrottle::retryAfterSeconds(const std::string& peer, bool thisMachine) {
  const int shared = thisMachine ? 0 : shared_.waitSeconds(peer);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = peers_.find(peer);
  if (it == peers_.end() || it->second.failures < kLoginFailuresAllowed) return std::max(1, shared);
  const auto left = kLoginWindow - (clock_() - it->second.windowStart);
  // Rounded up, so that 1.2 seconds left becomes 2 and the client does not return while still
  // refused.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
  return std::max({1, shared, static_cast<int>(seconds)});
}

// The caller holds the mutex.
void LoginThrottle::pruneLocked(std::chrono::steady_clock::time_point now) {
  for (auto it = peers_.begin(); it != peers_.end();)
    it = now - it->second.windowStart >= kLoginWindow ? peers_.erase(it) : std::next(it);
  // Still full: forget the oldest window, so memory stays bounded.
  if (peers_.size() >= kLoginPeersTracked) {
    auto oldest = peers_.begin();
    for (auto it = peers_.begin(); it != peers_.end(); ++it)
      if (it->second.windowStart < oldest->second.windowStart) oldest = it;
    peers_.erase(oldest);
  }
}

}  // namespace brv::net::http
