/*
 * Supplies monotonic milliseconds and the wall clock's time of day, from the system or from
 * functions installed at run time. An atomic flag lets readers skip the mutex while neither clock
 * is replaced; otherwise the installed function runs under the mutex, so it must not call back
 * into these functions.
 */
#include "sdi/data/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace brv::sdidata {

namespace {

struct Clocks {
  std::mutex mutex;
  std::function<double()> monotonic;
  std::function<double(bool)> wall;
  std::atomic<bool> replaced{false};
};

Clocks& clocks() {
  static Clocks c;
  return c;
}

double realMonotonic() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double realWall(bool utc) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  if (utc) gmtime_r(&t, &parts);
  else localtime_r(&t, &parts);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // 01:02:03.004 becomes 3723 * 1000 + 4 = 3723004.
  return ((parts.tm_hour * 60.0 + parts.tm_min) * 60.0 + parts.tm_sec) * 1000.0 + static_cast<double>(ms);
}

}  // namespace

double nowMs() {
  Clocks& c = clocks();
  if (!c.replaced.load(std::memory_order_acquire)) return realMonotonic();
  std::lock_guard lock(c.mutex);
  // The flag covers both clocks, so this one may still be empty when just the wall clock was
  // replaced.
  return c.monotonic ? c.monotonic() : realMonotonic();
}

double wallMsOfDay(bool utc) {
  Clocks& c = clocks();
  if (!c.replaced.load(std::memory_order_acquire)) return realWall(utc);
  std::lock_guard lock(c.mutex);
  return c.wall ? c.wall(utc) : realWall(utc);
}

void setMonotonicClock(std::function<double()> clock) {
  Clocks& c = clocks();
  std::lock_guard lock(c.mutex);
  c.monotonic = std::move(clock);
  // Recomputed from both functions, so that restoring one clock does not switch off the other's
  // replacement.
  c.replaced = c.monotonic || c.wall;
}

void setWallClock(std::function<double(bool)> clock) {
  Clocks& c = clocks();
  std::lock_guard lock(c.mutex);
  c.wall = std::move(clock);
  c.replaced = c.monotonic || c.wall;
}

}  // namespace brv::sdidata
