/*
 * Tears down a real stream without letting its errors out, and runs the null devices' tick thread,
 * which an atomic flag ends.
 */
#include "audio/device/rt_device.h"

#include <chrono>

namespace brv::audiodev {

void closeStream(std::unique_ptr<RtAudio>& rt) {
  if (!rt) return;
  guarded([&] {
    if (rt->isStreamRunning()) rt->stopStream();
    if (rt->isStreamOpen()) rt->closeStream();
  });
  rt.reset();
}

void PeriodClock::start(std::function<void()> tick) {
  // Assigning over a joinable std::thread terminates the program, so an earlier run is joined
  // first.
  stop();
  running_ = true;
  thread_ = std::thread([this, tick = std::move(tick)] {
    auto next = std::chrono::steady_clock::now();
    while (running_.load()) {
      tick();
      next += std::chrono::microseconds(5000);
      std::this_thread::sleep_until(next);
    }
  });
}

void PeriodClock::stop() {
  if (!thread_.joinable()) return;
  running_ = false;
  thread_.join();
}

}  // namespace brv::audiodev
