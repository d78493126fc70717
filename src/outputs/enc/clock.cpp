/*
 * Supplies time, rounding and error texts to the encoder layer; nowUs asks a replacement function
 * when one is set and the steady clock otherwise.
 */
#include "outputs/enc/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
}

namespace brv::enc {

namespace {

using ClockFn = std::function<std::int64_t()>;

std::shared_ptr<const ClockFn>& clockSlot() {
  static std::shared_ptr<const ClockFn> slot;
  return slot;
}

}  // namespace

std::int64_t nowUs() {
  // Loading takes a share of the function, so a replacement from another thread cannot destroy it
  // during the call.
  auto fn = std::atomic_load(&clockSlot());
  if (fn) return (*fn)();
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double epochMs() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

std::string averr(int code) {
  char buf[256] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

void setClockForTesting(std::function<std::int64_t()> clock) {
  std::shared_ptr<const ClockFn> fn;
  // An empty function leaves the pointer null, which nowUs reads as the steady clock.
  if (clock) fn = std::make_shared<const ClockFn>(std::move(clock));
  std::atomic_store(&clockSlot(), fn);
}

}  // namespace brv::enc
