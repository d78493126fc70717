/*
 * Sizes a ring of recorded frames and walks a play position through it. capacity comes first,
 * since width needs it for its byte estimate. For each drawn frame, frameSteps gives the frame
 * periods to count, nextPosition moves the position, and shownTarget and frameTarget turn frame
 * numbers into targets by the same modulo. The only state that lasts between calls is the caller's
 * RingClock.
 */
#include "render/compositor/video_delay_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brv::render::videodelay {

int capacity(double fps, double seconds) {
  if (!(fps > 0)) fps = 29.97;
  const double most = std::round(fps * 60);
  // Compared before rounding so that a huge or unreadable delay never
  // becomes an integer out of range.
  double frames = fps * seconds;
  // Negated so that NaN, which fails each comparison, also ends at the maximum.
  if (!(frames < most)) frames = most;
  return static_cast<int>(std::max(std::round(frames), 1.0));
}

int height(int width, int outputWidth, int outputHeight) {
  if (outputWidth <= 0) return 1;
  return std::max(1, static_cast<int>(std::lround(double(outputHeight) * width / outputWidth)));
}

int width(const std::optional<std::string>& resolution, int outputWidth, int outputHeight,
          int capacity) {
  int wanted = 960;
  int w = 0, h = 0;
  if (resolution && std::sscanf(resolution->c_str(), "%dx%d", &w, &h) == 2 && w > 0) wanted = w;
  int n = std::max(1, std::min(wanted, outputWidth));
  // For a 1920x1080 output, capacity 1800 and 960 wanted, the loop below stops at 384, where the
  // ring takes 597196800 bytes.
  const auto bytes = [&](int width) {
    return std::int64_t(capacity) * width * height(width, outputWidth, outputHeight) * 4;
  };
  while (n > 320 && bytes(n) > kMaxRingBytes) n -= 64;
  return n;
}

double playRate(double rate) {
  if (!(rate > 0)) return 1;
  return std::min(rate, 1.0);
}

double nextPosition(double position, double rate, std::int64_t count, int targets, int capacity,
                    bool recording) {
  const double newest = double(count) - 1;
  const double oldest = double(count - targets);
  const double behind = double(std::max<std::int64_t>(count - capacity, 0));
  double t;
  if (position < 0) {
    t = behind;
  } else {
    t = position + rate;
    // With 400 frames, capacity 300 and 300 targets, both bounds are 100 whatever the rate.
    // Without recording, playback loops from the newest frame to the oldest.
    if (recording) {
      t = std::min(std::max(t, oldest), behind);
    } else if (t > newest) {
      t = oldest;
    }
  }
  return std::max(t, oldest);
}

int shownTarget(double position, int targets, int capacity) {
  if (targets <= 0) return -1;
  auto k = static_cast<std::int64_t>(std::floor(std::max(position, 0.0)));
  // Frame 400 at capacity 300 is in target 100; targets beyond the capacity are never picked.
  if (targets >= capacity) k %= capacity;
  return static_cast<int>(k % targets);
}

int frameTarget(std::int64_t count, int targets, int capacity, int back) {
  if (targets <= 0 || count <= 0 || back < 0 || back >= targets) return -1;
  std::int64_t k = count - (back + 1);
  if (k < 0) return -1;
  if (targets >= capacity) k %= capacity;
  return static_cast<int>(k % targets);
}

int frameSteps(RingClock& clock, std::int64_t nowNs, double fps, bool continuous, int capacity) {
  if (!(fps > 0)) fps = 29.97;
  const bool fresh = !continuous || clock.lastNs == 0;
  const double periods = double(nowNs - clock.lastNs) * fps / 1e9;
  clock.lastNs = nowNs;
  if (fresh) {
    clock.owed = 0;
    return 1;
  }
  // At 50 fps, draws 48 ms apart add 2.4 periods: 2 steps carrying 0.4, then 3 carrying -0.2.
  clock.owed = std::min(clock.owed + periods, double(std::max(capacity, 1)) + 1);
  const int steps =
      static_cast<int>(std::clamp(std::round(clock.owed), 1.0, double(std::max(capacity, 1))));
  // Drawn faster than the rate, a frame still counts once; the carry stays
  // within half a frame either way.
  clock.owed = std::clamp(clock.owed - steps, -0.5, 0.5);
  return steps;
}

}  // namespace brv::render::videodelay
