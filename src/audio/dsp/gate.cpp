/*
 * Derives one smoothed gain from the louder channel and applies it to both, so the stereo balance
 * does not shift as the gate moves.
 */
#include "audio/dsp/gate.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/levels.h"

namespace brv::dsp {

void Gate::process(float* left, float* right, int frames, std::atomic<float>* gainOut) {
  if (!settings.enabled) return;
  // One-pole coefficients: after `attack` milliseconds the gain's distance to its target has
  // shrunk to about 37%. The lower limits avoid a division by zero.
  const double ka = std::exp(-1.0 / (std::max(settings.attack, 0.05) * kSamplesPerMs));
  const double kr = std::exp(-1.0 / (std::max(settings.release, 1.0) * kSamplesPerMs));
  const double floor = std::pow(10.0, -settings.range / 20.0);
  const float openLevel = static_cast<float>(std::pow(10.0, settings.threshold / 20.0));

  for (int i = 0; i < frames; ++i) {
    envelope_ = std::max(envelope_ * 0.9995,
                         double(std::max(std::fabs(left[i]), std::fabs(right[i]))));
    double target;
    if (openLevel <= static_cast<float>(envelope_)) {
      // Rearmed on every sample whose envelope reaches the threshold, so the countdown starts only
      // once it falls below; 10 ms gives 480 samples.
      holdCounter_ = settings.hold * kSamplesPerMs;
      target = 1.0;
    } else if (holdCounter_ > 0) {
      holdCounter_ -= 1.0;
      target = 1.0;
    } else {
      target = settings.range > 0 ? floor : 1.0;
    }
    const double k = gain_ < target ? ka : kr;
    gain_ = k * gain_ + (1 - k) * target;
    left[i] = static_cast<float>(left[i] * gain_);
    right[i] = static_cast<float>(right[i] * gain_);
  }
  if (gainOut) gainOut->store(static_cast<float>(gain_), std::memory_order_relaxed);
}

}  // namespace brv::dsp
