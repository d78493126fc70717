#include "app/door_wait.h"

#include <atomic>
#include <cstdint>

namespace brv {

namespace {

// Read by the doors' own threads as they take a call.
std::atomic<std::int64_t>& wholeWaitMs() {
  static std::atomic<std::int64_t> ms{kDoorsWholeWait.count()};
  return ms;
}

}  // namespace

std::chrono::milliseconds doorsWholeWait() {
  return std::chrono::milliseconds(wholeWaitMs().load(std::memory_order_relaxed));
}

void setDoorsWholeWait(std::chrono::milliseconds wait) {
  wholeWaitMs().store(wait.count(), std::memory_order_relaxed);
}

}  // namespace brv
