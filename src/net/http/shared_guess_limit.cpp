#include "net/http/shared_guess_limit.h"

#include <algorithm>

namespace brv::net::http {

namespace {

int wholeSeconds(std::chrono::steady_clock::duration left) {
  return static_cast<int>(
      std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
}

}  // namespace

SharedGuessLimit::SharedGuessLimit(Limits limits)
    : limits_(limits), clock_([] { return std::chrono::steady_clock::now(); }) {}

void SharedGuessLimit::setClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

int SharedGuessLimit::waitSeconds(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitLocked(client, clock_(), false);
}

int SharedGuessLimit::admit(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitLocked(client, clock_(), true);
}

int SharedGuessLimit::waitLocked(const std::string& client, TimePoint now, bool take) {
  // The hold ends on its own once failures stopped for `quiet`.
  if (level_ == 0 || now - lastFailure_ >= limits_.quiet || known_.count(client)) return 0;
  const auto failed = failing_.find(client);
  if (failed != failing_.end() && now - failed->second < limits_.quiet && holdUntil_ > now)
    return wholeSeconds(std::min(holdUntil_, lastFailure_ + limits_.quiet) - now);
  // Every guess of a client not known takes the one turn, whatever its
  // address: together they guess no faster than that.
  if (now < nextTurn_) return wholeSeconds(nextTurn_ - now);
  if (take) nextTurn_ = now + limits_.turnEvery;
  return 0;
}

void SharedGuessLimit::recordFailure(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  if (level_ > 0 && now - lastFailure_ >= limits_.quiet) level_ = 0;
  lastFailure_ = now;
  noteFailingLocked(client, now);
  while (!failures_.empty() && now - failures_.front() >= limits_.window) failures_.pop_front();
  failures_.push_back(now);
  // Only the count past the bound matters: the list stays that short.
  while (failures_.size() > static_cast<std::size_t>(limits_.allowed) + 1) failures_.pop_front();
  if (level_ == 0 && failures_.size() <= static_cast<std::size_t>(limits_.allowed)) return;
  ++level_;
  Duration wait = limits_.firstWait;
  for (int i = 1; i < level_ && wait < limits_.maxWait; ++i) wait *= 2;
  holdUntil_ = now + std::min(wait, limits_.maxWait);
}

void SharedGuessLimit::noteFailingLocked(const std::string& client, TimePoint now) {
  if (failing_.size() >= limits_.knownClients && !failing_.count(client)) {
    for (auto it = failing_.begin(); it != failing_.end();)
      it = now - it->second >= limits_.quiet ? failing_.erase(it) : std::next(it);
    // Still full: the oldest failure is forgotten (that client is a
    // newcomer again, held to the newcomers' rate).
    if (failing_.size() >= limits_.knownClients)
      failing_.erase(
          std::min_element(failing_.begin(), failing_.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  failing_[client] = now;
}

void SharedGuessLimit::recordSuccess(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  failing_.erase(client);
  if (known_.size() >= limits_.knownClients && !known_.count(client)) {
    auto oldest = known_.begin();
    for (auto it = known_.begin(); it != known_.end(); ++it)
      if (it->second < oldest->second) oldest = it;
    known_.erase(oldest);
  }
  known_[client] = now;
}

}  // namespace brv::net::http
