// Small level helpers shared by the sound processors: amplitudes in dB with
// the silence floor, and the flush that keeps denormals out of filter states.
#pragma once

#include <cmath>

namespace brv::dsp {

// The processors' one sample rate.
inline constexpr double kSampleRate = 48000.0;
// Samples per millisecond at that rate.
inline constexpr double kSamplesPerMs = 48.0;
// Level in dB that stands for silence.
inline constexpr double kSilenceDb = -180.0;

// 20·log10(a), or the silence level for an amplitude of 1e-9 or less.
inline double amplitudeDb(double a) {
  return a <= 1e-9 ? kSilenceDb : 20.0 * std::log10(a);
}

// Zero for a state too small to matter, so no denormal carries over.
inline double flushDenormal(double v) {
  return std::fabs(v) < 1e-20 ? 0.0 : v;
}

}  // namespace brv::dsp
