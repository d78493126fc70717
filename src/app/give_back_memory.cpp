#include "app/give_back_memory.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brv {

namespace {

using TrimClock = std::chrono::steady_clock;
constexpr auto kTrimEvery = std::chrono::milliseconds(1000);

struct Trimmer {
  std::mutex mutex;
  std::condition_variable wake;
  TrimClock::time_point last = TrimClock::time_point::min();
  bool wanted = false;   // asked within the second after the last trim
  bool started = false;  // the thread that trims at the end of that second
};

// Never freed: its thread may still wait on it while the program ends.
Trimmer& trimmer() {
  static Trimmer* state = new Trimmer;
  return *state;
}

void trimLater() {
  Trimmer& t = trimmer();
  for (;;) {
    std::unique_lock lock(t.mutex);
    t.wake.wait(lock, [&t] { return t.wanted; });
    t.wake.wait_until(lock, t.last + kTrimEvery);
    if (TrimClock::now() < t.last + kTrimEvery) continue;
    t.wanted = false;
    t.last = TrimClock::now();
    lock.unlock();
    ::malloc_trim(0);
  }
}

}  // namespace

void giveBackFreedMemory() {
  Trimmer& t = trimmer();
  std::unique_lock lock(t.mutex);
  const TrimClock::time_point now = TrimClock::now();
  if (t.last == TrimClock::time_point::min() || now - t.last >= kTrimEvery) {
    t.last = now;
    lock.unlock();
    ::malloc_trim(0);
    return;
  }
  // Asked again within the second: what was freed since goes back at its
  // end, rather than staying with the process until the next large free.
  t.wanted = true;
  if (!t.started) {
    t.started = true;
    std::thread(trimLater).detach();
  }
  t.wake.notify_one();
}

}  // namespace brv
