/*
 * Reads and waits share the steady clock's epoch in nanoseconds, so a deadline is a `now()` value
 * plus a delay.
 */
#include "render/compositor/pacing_clock.h"

#include <chrono>
#include <thread>

namespace brv::render {

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t SteadyPacingClock::now() { return steadyNowNs(); }

bool SteadyPacingClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                  std::int64_t limitNs, const std::function<bool()>& ready) {
  // `kNever` takes the untimed wait, which ends only once `ready` holds, hence the plain true.
  if (limitNs == kNever) {
    cv.wait(lock, ready);
    return true;
  }
  const std::chrono::steady_clock::time_point limit{std::chrono::nanoseconds(limitNs)};
  // A limit already past still answers `ready()`, without blocking.
  return cv.wait_until(lock, limit, ready);
}

void SteadyPacingClock::sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace brv::render
