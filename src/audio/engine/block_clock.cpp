/*
 * Drives a callback on a fixed time grid, reading time and sleeping only through the clock it is
 * given.
 */
#include "audio/engine/block_clock.h"

#include <chrono>

#include "app/thread_role.h"

namespace brv::audio {

std::int64_t SteadyBlockClock::nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyBlockClock::sleepUntilNs(std::int64_t deadline) {
  sleepUntil(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

void runBlockClock(BlockClock& clock, const std::atomic<bool>& running,
                   std::atomic<std::int64_t>& blocks, std::atomic<std::int64_t>& late,
                   const std::function<void()>& block) {
  std::int64_t next = clock.nowNs();
  while (running.load()) {
    block();
    blocks.fetch_add(1);
    const std::int64_t now = clock.nowNs();
    // `next` is still this block's own tick here. A block ending 30 ms after it moves `next` on by
    // 10 ms, so blocks run without sleep until the grid catches up; at 60 ms the missed ticks are
    // given up and the next block starts at once.
    if (now > next + kLateLimitNs) {
      late.fetch_add(1);
      next = now;
    } else {
      next += kBlockPeriodNs;
    }
    clock.sleepUntilNs(next);
  }
}

}  // namespace brv::audio
