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
  const auto left = holdUntil_ - clock_();
  if (left <= Duration::zero()) return 0;
  return static_cast<int>(
      std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
}

void SharedGuessLimit::recordFailure(const std::string&) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  if (level_ > 0 && now - lastFailure_ >= limits_.quiet) level_ = 0;
  lastFailure_ = now;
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
