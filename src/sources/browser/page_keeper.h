// The timing rules that keep a page alive, on a millisecond clock the caller
// passes in: reloads after crashes back off while they keep coming, a
// page that stops answering is restarted, and one that does not come back
// after its process ended is told.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace brv::browser {

// Reload requests of the last minute and the one pending reload.
class ReloadBackoff {
 public:
  static constexpr std::int64_t kWindowMs = 60000;
  static constexpr std::int64_t kMaxDelayMs = 30000;

  // A reload is asked for at `nowMs`: the delay before it runs, 250 x
  // 2^min(n, 7) ms capped at 30 s for the n-th request within a minute
  // (0.5, 1, 2, 4, 8, 16, then 30 s). None while a reload is pending: that
  // request is neither scheduled nor counted.
  std::optional<std::int64_t> request(std::int64_t nowMs);
  // The pending reload ran.
  void done() { pending_ = false; }
  bool pending() const { return pending_; }

 private:
  std::deque<std::int64_t> times_;
  bool pending_ = false;
};

// The watchdog: every 3 s the page is asked for a sign of life; one that
// has not answered for more than 15 s is restarted.
class AliveWatch {
 public:
  static constexpr std::int64_t kPeriodMs = 3000;
  static constexpr std::int64_t kSilenceMs = 15000;

  enum class Step { Ping, Restart };

  explicit AliveWatch(std::int64_t nowMs) : lastAlive_(nowMs) {}
  // One check at `nowMs`: ask the page again, or restart it (which counts
  // as a fresh start of the silence).
  Step check(std::int64_t nowMs);
  // The page answered (or was reloaded) at `nowMs`.
  void alive(std::int64_t nowMs) { lastAlive_ = nowMs; }
  std::int64_t lastAlive() const { return lastAlive_; }

 private:
  std::int64_t lastAlive_;
};

// After its process ended a page is due back: a document of it loaded
// within kComeBackMs of the reload that brings it, however often its
// process ends meanwhile. A page past that is overdue: it is told once,
// and given the time again.
class ComeBackWatch {
 public:
  static constexpr std::int64_t kComeBackMs = 20000;

  explicit ComeBackWatch(std::int64_t comeBackMs = kComeBackMs) : comeBackMs_(comeBackMs) {}
  // The page's process ended at `nowMs`; its reload runs `delayMs` later
  // (none: one already pending, due within the back-off's longest delay).
  void ended(std::int64_t nowMs, std::optional<std::int64_t> delayMs);
  // A document of the page loaded.
  void back() {
    due_.reset();
    ends_ = 0;
  }
  // True once the page is past its due time and not back; it is then due
  // again the same time from `nowMs`.
  bool overdue(std::int64_t nowMs);
  bool waiting() const { return due_.has_value(); }
  // The ends of its process since the page was last back.
  int ends() const { return ends_; }

 private:
  std::int64_t comeBackMs_;
  std::optional<std::int64_t> due_;
  int ends_ = 0;
};

}  // namespace brv::browser
