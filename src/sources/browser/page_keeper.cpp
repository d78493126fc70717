#include "sources/browser/page_keeper.h"

#include <algorithm>

namespace brv::browser {

std::optional<std::int64_t> ReloadBackoff::request(std::int64_t nowMs) {
  if (pending_) return std::nullopt;
  times_.push_back(nowMs);
  while (!times_.empty() && nowMs - times_.front() > kWindowMs) times_.pop_front();
  pending_ = true;
  const int n = std::max<int>(1, static_cast<int>(times_.size()));
  const std::int64_t delay = std::int64_t{250} << std::min(n, 7);
  return std::min(delay, kMaxDelayMs);
}

AliveWatch::Step AliveWatch::check(std::int64_t nowMs) {
  if (nowMs - lastAlive_ <= kSilenceMs) return Step::Ping;
  lastAlive_ = nowMs;
  return Step::Restart;
}

void ComeBackWatch::ended(std::int64_t nowMs, std::optional<std::int64_t> delayMs) {
  ++ends_;
  // Counted from the first end since the page was last back: a page whose
  // every new process ends too is not given more time by each end.
  if (!due_) due_ = nowMs + delayMs.value_or(ReloadBackoff::kMaxDelayMs) + comeBackMs_;
}

bool ComeBackWatch::overdue(std::int64_t nowMs) {
  if (!due_ || nowMs <= *due_) return false;
  due_ = nowMs + comeBackMs_;
  return true;
}

}  // namespace brv::browser
