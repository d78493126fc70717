/*
 * Supplies monotonic time stamps and random numbers; callers of random32 on different threads draw
 * from one shared sequence, whose engine is created on the first call.
 */
#include "meetings/media/clock.h"

#include <chrono>
#include <mutex>
#include <random>

namespace brv::media {

std::int64_t nowUs() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return ns / 1000;
}

namespace {
struct Generator {
  std::mutex mutex;
  std::mt19937 engine{std::random_device{}()};
};
Generator& generator() {
  static Generator g;  // thread-safe one-time seeding
  return g;
}
}  // namespace

std::uint32_t random32() {
  Generator& g = generator();
  // Each draw changes the engine's state, so it happens under the lock.
  std::lock_guard lock(g.mutex);
  return static_cast<std::uint32_t>(g.engine());
}

}  // namespace brv::media
