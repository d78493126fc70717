// Milliseconds of the process's steady clock, for hold and rate timers that
// must not jump when the wall clock is set.
#pragma once

#include <chrono>
#include <cstdint>

namespace brv {

inline std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace brv
