/*
 * Follows the joint mean square of both channels and eases one shared gain towards the value that
 * would bring it to the target.
 */
#include "audio/dsp/agc.h"

#include <algorithm>
#include <cmath>

namespace brv::dsp {

namespace {
constexpr double kFollowerKeep = 0.9999861112075613;  // 1.5 s time constant
constexpr double kFollowerTake = 1.388879243868768e-5;
constexpr double kTargetRms = 0.1;                    // -20 dBFS
constexpr double kMinGain = 0.3162277638912201;       // -10 dB
constexpr double kMaxGain = 5.6234130859375;          // +15 dB
constexpr double kSilenceRms = 1e-4;
}  // namespace

void Agc::process(float* left, float* right, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double l = left[i];
    const double r = right[i];
    meanSquare_ = meanSquare_ * kFollowerKeep + (l * l + r * r) * 0.5 * kFollowerTake;
    const double rms = std::sqrt(meanSquare_);
    if (rms > kSilenceRms) {
      const double wanted = std::clamp(kTargetRms / rms, kMinGain, kMaxGain);
      // Moves 1/20000 of the gap per sample, a time constant of about 0.4 s at 48 kHz. An RMS of
      // 0.2 wants a gain of 0.5.
      gain_ = 0.99995 * gain_ + 0.00005 * wanted;
    }
    left[i] = static_cast<float>(l * gain_);
    right[i] = static_cast<float>(r * gain_);
  }
}

}  // namespace brv::dsp
