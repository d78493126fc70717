/*
 * Supplies the monotonic and the wall time from functions bound at run time, or from the system
 * clocks where none is bound. The bound pair is replaced as a whole under a mutex, so a reader
 * gets two functions that belong together.
 */
#include "show/scoreboard/score_time.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace brv::scoreboard {

namespace {

struct Clocks {
  std::function<double()> steady;
  std::function<std::int64_t()> wall;
};

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}

// Touch this only while holding clockMutex.
std::shared_ptr<const Clocks>& bound() {
  static std::shared_ptr<const Clocks> clocks;
  return clocks;
}

// Returns a shared copy, so the clock functions run outside the lock and stay alive even if
// another thread binds new ones meanwhile.
std::shared_ptr<const Clocks> current() {
  std::lock_guard lock(clockMutex());
  return bound();
}

double systemSteady() {
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin)
      .count();
}

}  // namespace

double steadyMs() {
  const auto c = current();
  return c && c->steady ? c->steady() : systemSteady();
}

double epochMs() {
  const auto c = current();
  if (c && c->wall) return static_cast<double>(c->wall());
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// Shifts an instant by its distance from now: with steady now at 5000 and wall now at 1000000,
// steady 4000 becomes 999000, and toSteady turns it back.
double toEpoch(double steady) { return steady - steadyMs() + epochMs(); }
double toSteady(double epoch) { return steadyMs() - (epochMs() - epoch); }

void bindTime(std::function<double()> steady, std::function<std::int64_t()> wall) {
  auto clocks = std::make_shared<Clocks>(Clocks{std::move(steady), std::move(wall)});
  std::lock_guard lock(clockMutex());
  bound() = std::move(clocks);
}

}  // namespace brv::scoreboard
