/*
 * Stateless steps from frame rate to period, period to next deadline, and time left to timer
 * delay.
 */
#include "engine/frame/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace brv::frame {

double periodMs(double fps) { return fps >= 1.0 ? 1000.0 / fps : 1000.0; }

double adjustedPeriodMs(double fps, double adjustmentMsPerHour) {
  double factor = 1.0;
  if (std::isfinite(adjustmentMsPerHour))
    factor = std::clamp(1.0 - adjustmentMsPerHour / 3600000.0, 0.5, 1.5);
  return periodMs(fps) * factor;
}

double nextDeadline(double deadline, double now, double period) {
  const double next = deadline + period;
  // With period 20 and deadline 100, now 190 keeps 120 and catches up; now 210 gives 230.
  return next < now - 4.0 * period ? now + period : next;
}

int timerDelay(double ms) {
  // The negated test also sends NaN to 0.
  if (!(ms > 0)) return 0;
  return static_cast<int>(std::floor(std::min(ms, 60000.0)));
}

}  // namespace brv::frame
