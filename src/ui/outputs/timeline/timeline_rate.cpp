/*
 * Turns a frame rate into an exact integer fraction and times into frame counts at that rate.
 */
#include "ui/outputs/timeline/timeline_rate.h"

#include <cmath>

namespace brv::nle {

TimelineRate rateFor(double fps) {
  struct Row {
    double fps;
    int64_t num, scale;
    int32_t base;
  };
  static constexpr Row kNtsc[] = {{23.976, 1001, 24000, 24},
                                  {29.97, 1001, 30000, 30},
                                  {47.952, 1001, 48000, 48},
                                  {59.94, 1001, 60000, 60},
                                  {119.88, 1001, 120000, 120}};
  // The tolerance takes 30000/1001 as 29.97 but leaves 30 a whole rate.
  for (const Row& row : kNtsc)
    if (std::abs(fps - row.fps) < 0.01) return {row.num, row.scale, row.base, true};
  const double rounded = std::isfinite(fps) ? std::round(fps) : 1.0;
  // Clamped before the cast, which would be undefined for values beyond int32_t.
  const int32_t r = rounded < 1 ? 1 : rounded > 1000000 ? 1000000 : static_cast<int32_t>(rounded);
  return {1, r, r, false};
}

int64_t msToFrames(double ms, const TimelineRate& rate) {
  // At 29.97, 1000 ms are 29.97 frames and give 30.
  return std::llround(ms / 1000.0 * static_cast<double>(rate.timescale) / static_cast<double>(rate.frameDurationNum));
}

}  // namespace brv::nle
