// The render loop's sense of time: a steady clock in nanoseconds, a timed
// wait on the plan lock's condition variable and a plain sleep. The loop
// reads nothing else, so tests drive it in virtual time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace brv::render {

class PacingClock {
 public:
  // A limit that never comes: wait for an event only.
  static constexpr std::int64_t kNever = INT64_MAX;

  virtual ~PacingClock() = default;
  virtual std::int64_t now() = 0;
  // Waits with `lock` held on entry and exit until `ready` answers true or
  // the steady time `limitNs` has come; answers `ready()`.
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::int64_t limitNs, const std::function<bool()>& ready) = 0;
  virtual void sleepMs(int ms) = 0;
};

// The real steady clock.
class SteadyPacingClock : public PacingClock {
 public:
  std::int64_t now() override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::int64_t limitNs, const std::function<bool()>& ready) override;
  void sleepMs(int ms) override;
};

std::int64_t steadyNowNs();

}  // namespace brv::render
