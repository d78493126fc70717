#include "outputs/enc/frame_pacer.h"

#include <algorithm>
#include <cmath>

#include "outputs/enc/clock.h"

namespace brv::enc {

FramePacer::Step FramePacer::next(double b) {
  Step out;
  if (lastPts_ < 0) {
    phase_ = b - static_cast<double>(roundHalfAway(b));
    interval_ = 0;
    out.encode = true;
    out.pts = 0;
    lastIndex_ = b;
    return out;
  }
  double step = b - lastIndex_;
  lastIndex_ = b;
  // A lasting change of cadence moves the rounding phase once.
  if (interval_ > 0 && std::fabs(step - interval_) > 0.25) phase_ = b - static_cast<double>(roundHalfAway(b));
  step = std::clamp(step, 0.05, 8.0);
  interval_ = interval_ > 0 ? interval_ + 0.1 * (step - interval_) : step;
  out.pts = roundHalfAway(b - phase_);
  if (out.pts <= lastPts_) {
    // Faster captures than the frame rate skip without counting.
    out.dropped = interval_ > 0.75 ? 1 : 0;
    return out;
  }
  const std::int64_t k = std::max<std::int64_t>(1, roundHalfAway(interval_));
  if (out.pts - lastPts_ > k) out.dropped = (out.pts - lastPts_ - k) / k;
  out.encode = true;
  return out;
}

}  // namespace brv::enc
