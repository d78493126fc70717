#include "outputs/manager/stable_clock.h"

#include <algorithm>
#include <cmath>

namespace brv::out {

namespace {

// The whole periods by which the last two frames were both off the grid
// on the same side, each at least `kMissedSlot` periods; else 0.
std::int64_t missedSlots(const StableClock& c) {
  if (c.samples < 2) return 0;
  const double a = c.errors[static_cast<size_t>((c.samples - 1) % 20)];
  const double b = c.errors[static_cast<size_t>((c.samples - 2) % 20)];
  if (a >= kMissedSlot && b >= kMissedSlot) return std::llround(std::min(a, b));
  if (a <= -kMissedSlot && b <= -kMissedSlot) return std::llround(std::max(a, b));
  return 0;
}

}  // namespace

std::int64_t stableTimestamp(StableClock& c, std::int64_t frame, std::int64_t nowUs, int* shift, double periodUs) {
  if (shift) *shift = 0;
  if (c.started) {
    const auto expected = static_cast<std::int64_t>(periodUs * static_cast<double>(frame - c.baseFrame));
    const double e = static_cast<double>(nowUs - c.baseUs - expected) / periodUs;
    if (std::fabs(e) <= 4.5) {
      c.errors[static_cast<size_t>(c.samples % 20)] = e;
      const bool full = c.samples >= 19;
      c.samples += 1;
      // The frame number counts drawn frames. A render thread that falls
      // behind the rate (a loaded machine, a stall) draws fewer frames
      // than periods pass, and counted alone they would stamp its pictures
      // ever earlier than they were drawn, ahead of their sound. Two frames
      // in a row half a period or more off the grid on one side mean slots
      // went by without a frame (or came twice): the count takes in those
      // whole periods at once, while one late frame keeps its place. The
      // errors before such a step measured the count it mended and are
      // dropped: judged on them, the frames before it would seem ahead of
      // the moved grid and move it back.
      if (const std::int64_t missed = missedSlots(c); missed != 0) {
        c.baseFrame -= missed;
        c.shifts += 1;
        c.samples = 0;
        if (shift) *shift = missed > 0 ? 1 : -1;
      } else if (full) {
        const double m = *std::min_element(c.errors.begin(), c.errors.end());
        const int step = m > 1.5 ? 1 : (m < -1.5 ? -1 : 0);
        if (step != 0) {
          c.baseFrame -= step;
          c.shifts += 1;
          for (double& x : c.errors) x -= step;
          if (shift) *shift = step;
        }
      }
      return c.baseUs + static_cast<std::int64_t>(periodUs * static_cast<double>(frame - c.baseFrame));
    }
  }
  c.started = true;
  c.baseFrame = frame;
  c.baseUs = nowUs;
  c.samples = 0;
  c.anchors += 1;
  return nowUs;
}

}  // namespace brv::out
