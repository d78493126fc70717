// The mixer's block clock: one block every 10 ms on the steady clock. Short
// delays are caught up with blocks back to back; a stall of more than 50 ms
// counts as late and restarts the grid from the present. The time source is
// injectable so tests can stall and step it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace brv::audio {

class BlockClock {
 public:
  virtual ~BlockClock() = default;
  virtual std::int64_t nowNs() = 0;
  // Returns at once when the deadline has passed.
  virtual void sleepUntilNs(std::int64_t deadline) = 0;
};

// std::chrono::steady_clock.
class SteadyBlockClock : public BlockClock {
 public:
  std::int64_t nowNs() override;
  void sleepUntilNs(std::int64_t deadline) override;
};

inline constexpr std::int64_t kBlockPeriodNs = 10'000'000;
inline constexpr std::int64_t kLateLimitNs = 50'000'000;

// Runs `block` once per tick while `running` holds; counts every tick in
// `blocks` and every restart of the grid in `late`.
void runBlockClock(BlockClock& clock, const std::atomic<bool>& running,
                   std::atomic<std::int64_t>& blocks, std::atomic<std::int64_t>& late,
                   const std::function<void()>& block);

}  // namespace brv::audio
