/*
 * Computes filter section coefficients from a frequency, gain and Q. Both builders clamp the
 * frequency first and return coefficients already divided by a0, so the filter loop needs no
 * division.
 */
#include "audio/dsp/eq_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brv::dsp {

double clampEqFrequency(double freq, double sampleRate) {
  if (freq < 10.0) return 10.0;
  // At 48000 Hz the ceiling is 23520 Hz, just under half the rate, where the sine below would
  // reach zero and the tangent grow without bound.
  return std::min(freq, 0.49 * sampleRate);
}

namespace {

EqBandFilter::Section normalised(double b0, double b1, double b2, double a0, double a1,
                                 double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

EqBandFilter::Section biquadSection(const std::string& shape, double freq, double gainDb,
                                    double q, double sampleRate) {
  const double fc = clampEqFrequency(freq, sampleRate);
  const double w0 = 2.0 * std::numbers::pi * fc / sampleRate;
  const double c = std::cos(w0);
  const double s = std::sin(w0);
  // The floor keeps a zero or negative Q from dividing by zero or turning alpha negative.
  const double alpha = s / (2.0 * std::max(q, 0.025));
  // A is the square root of the linear gain, as a bell peaks at A squared: 12 dB gives A = 1.995
  // and a peak of about 3.98.
  const double A = std::pow(10.0, gainDb / 40.0);

  if (shape == "Bell")
    return normalised(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
  if (shape == "Notch") return normalised(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
  if (shape == "LowCut")
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  if (shape == "HighCut")
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
  if (shape == "BandPass") return normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
  const double sa = 2.0 * std::sqrt(A) * alpha;
  if (shape == "LowShelf")
    return normalised(A * ((A + 1) - (A - 1) * c + sa), 2 * A * ((A - 1) - (A + 1) * c),
                      A * ((A + 1) - (A - 1) * c - sa), (A + 1) + (A - 1) * c + sa,
                      -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sa);
  if (shape == "HighShelf")
    return normalised(A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c),
                      A * ((A + 1) + (A - 1) * c - sa), (A + 1) - (A - 1) * c + sa,
                      2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa);
  return {};
}

EqBandFilter::Section firstOrderSection(bool lowCut, double freq, double sampleRate) {
  const double fc = clampEqFrequency(freq, sampleRate);
  // At a quarter of the sample rate K is 1 and a1 is 0, so the low cut becomes 0.5, -0.5: it
  // blocks a constant input and passes half the sample rate unchanged.
  const double K = std::tan(std::numbers::pi * fc / sampleRate);
  const double a1 = (K - 1) / (K + 1);
  if (lowCut) return {1 / (K + 1), -1 / (K + 1), 0, a1, 0};
  return {K / (K + 1), K / (K + 1), 0, a1, 0};
}

}  // namespace brv::dsp
