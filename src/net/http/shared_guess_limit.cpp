#include "net/http/shared_guess_limit.h"

#include <algorithm>

namespace brv::net::http {

SharedGuessLimit::SharedGuessLimit(Limits limits)
    : limits_(limits), clock_([] { return std::chrono::steady_clock::now(); }) {}

void SharedGuessLimit::setClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

int SharedGuessLimit::waitSeconds(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level_ == 0 || known_.count(client)) return 0;
  const auto now = clock_();
  const auto failed = failing_.find(client);
  const bool held =
      (failed != failing_.end() && now - failed->second < limits_.quiet) || now < everyoneUntil_;
  if (!held) return 0;
  const auto left = holdUntil_ - now;
  if (left <= Duration::zero()) return 0;
  return static_cast<int>(
      std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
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

void SharedGuessLimit::noteFailingLocked(const std::string& client,
                                         std::chrono::steady_clock::time_point now) {
  if (failing_.size() >= limits_.knownClients && !failing_.count(client)) {
    for (auto it = failing_.begin(); it != failing_.end();)
      it = now - it->second >= limits_.quiet ? failing_.erase(it) : std::next(it);
    if (failing_.size() >= limits_.knownClients) {
      // Too many to remember: a client left out would guess as a newcomer,
      // so every client that has not logged in waits.
      everyoneUntil_ = now + limits_.quiet;
      return;
    }
  }
  failing_[client] = now;
}

void SharedGuessLimit::recordSuccess(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  if (known_.size() >= limits_.knownClients && !known_.count(client)) {
    auto oldest = known_.begin();
    for (auto it = known_.begin(); it != known_.end(); ++it)
      if (it->second < oldest->second) oldest = it;
    known_.erase(oldest);
  }
  known_[client] = now;
}

}  // namespace brv::net::http
