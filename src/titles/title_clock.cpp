/*
 * Keeps a replaceable time source and an offset in one holder, created on first use; a reading is
 * their sum.
 */
#include "titles/title_clock.h"

#include <atomic>
#include <mutex>

#include "engine/engine_clock.h"

namespace brv {
namespace {

struct ClockHolder {
  std::mutex mutex;
  std::shared_ptr<EngineClock> clock;
  std::atomic<double> offset{0.0};
};

ClockHolder& holder() {
  static ClockHolder h;
  static std::once_flag once;
  std::call_once(once, [] { h.clock = std::shared_ptr<EngineClock>(makeSystemClock()); });
  return h;
}

std::shared_ptr<EngineClock> currentClock() {
  ClockHolder& h = holder();
  // The returned copy keeps the clock alive for its reader even if the source is replaced
  // meanwhile.
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.clock;
}

}  // namespace

double titleClockMs() {
  return currentClock()->elapsedMs() + holder().offset.load();
}

void titleClockSync(double ms) {
  // With the source at 5000, syncing to 1200 stores -3800; at 5200 the clock reads 1400.
  holder().offset.store(ms - currentClock()->elapsedMs());
}

void setTitleClockSource(std::shared_ptr<EngineClock> clock) {
  ClockHolder& h = holder();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.clock = clock ? std::move(clock) : std::shared_ptr<EngineClock>(makeSystemClock());
  h.offset.store(0.0);
}

}  // namespace brv
