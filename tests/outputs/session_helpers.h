// Synthetic pictures and sound for the encoder tests, and waiting for a
// session to reach a state.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "outputs/enc/clock.h"
#include "outputs/enc/session.h"
#include "outputs/enc/types.h"

namespace brv::test {

// A flat NV12 picture in BT.709 limited range (red by default).
inline std::shared_ptr<enc::CapturedFrame> nv12Frame(int w, int h, std::int64_t timeUs, std::uint8_t y = 63,
                                                     std::uint8_t u = 102, std::uint8_t v = 240) {
  auto f = std::make_shared<enc::CapturedFrame>();
  f->width = w;
  f->height = h;
  f->format = enc::kFormatNv12;
  f->timeUs = timeUs;
  f->pixels.assign(static_cast<size_t>(w * h), y);
  for (int i = 0; i < w * h / 4; ++i) {
    f->pixels.push_back(u);
    f->pixels.push_back(v);
  }
  return f;
}

// Polls `done` every 2 ms for up to `timeoutMs`.
inline bool pollUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Pushes `count` red frames one period apart, each at its own time of a
// virtual clock (so that no output period passes without its picture,
// however slowly the machine runs), waits until the session has taken them
// all, then stops it and waits for its end.
inline void encodeFrames(enc::Session& s, int w, int h, int count) {
  const double periodUs = 1e6 * s.video().fpsDen / s.video().fpsNum;
  std::atomic<std::int64_t> now{enc::nowUs()};
  enc::setClockForTesting([&now] { return now.load(); });
  const std::int64_t t0 = now;
  for (int i = 0; i < count; ++i) {
    now = t0 + static_cast<std::int64_t>(i * periodUs);
    s.pushVideo(nv12Frame(w, h, now));
  }
  pollUntil([&] { return s.queuedFrames() == 0 || s.ended; });
  s.requestStop();
  pollUntil([&] { return s.ended.load(); });
  s.join();
  enc::setClockForTesting(nullptr);
}

}  // namespace brv::test
