#include "outputs/manager/stable_clock.h"

#include <algorithm>
#include <cmath>

namespace brv::out {

std::int64_t stableTimestamp(StableClock& c, std::int64_t frame, std::int64_t nowUs, int* shift, double periodUs) {
  if (shift) *shift = 0;
  if (c.started) {
    const auto expected = static_cast<std::int64_t>(periodUs * static_cast<double>(frame - c.baseFrame));
    const double e = static_cast<double>(nowUs - c.baseUs - expected) / periodUs;
    if (std::fabs(e) <= 4.5) {
      c.errors[static_cast<size_t>(c.samples % 20)] = e;
      const bool full = c.samples >= 19;
      c.samples += 1;
      if (full) {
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
