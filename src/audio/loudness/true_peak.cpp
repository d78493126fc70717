/*
 * Estimates the peak between samples by interpolating three points per input sample. The
 * constructor builds one set of weights per quarter position, and push() applies them to a sliding
 * window of the last 24 samples.
 */
#include "audio/loudness/true_peak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brv::loud {

namespace {

// Modified Bessel function of the first kind, order 0, by its series.
double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double half = x / 2.0;
  for (int k = 1; k <= 63; ++k) {
    // term is (x/2)^k / k!, and its square is the k-th member of the series.
    term *= half / k;
    const double t = term * term;
    sum += t;
    if (t < 1e-14 * sum) break;
  }
  return sum;
}

double kaiser(double t) {
  constexpr double kBeta = 7.0;
  const double d = t / 12.0;
  // Outside 12 samples the window is zero, which also keeps the root below from going negative.
  if (std::abs(d) >= 1.0) return 0.0;
  return besselI0(kBeta * std::sqrt(1.0 - d * d)) / besselI0(kBeta);
}

double sinc(double t) {
  if (t == 0.0) return 1.0;
  const double x = std::numbers::pi * t;
  return std::sin(x) / x;
}

}  // namespace

TruePeak::TruePeak() {
  for (int j = 1; j <= 3; ++j) {
    std::array<double, kTaps> c{};
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) {
      // Distance from tap k to the point j quarters past tap 11; for j = 1, taps 11 and 12 lie at
      // 0.25 and -0.75.
      const double t = j / 4.0 - (k - 11);
      c[static_cast<std::size_t>(k)] = kaiser(t) * sinc(t);
      sum += c[static_cast<std::size_t>(k)];
    }
    // Dividing by the sum gives each phase unity gain for a constant signal.
    for (int k = 0; k < kTaps; ++k)
      taps[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k)] =
          static_cast<float>(c[static_cast<std::size_t>(k)] / sum);
  }
}

void TruePeak::reset() {
  history_.fill(0.0f);
  pos_ = 0;
}

float TruePeak::push(float sample) {
  history_[static_cast<std::size_t>(pos_)] = sample;
  // The second copy, 24 places on, lets any window be read as one contiguous run, oldest sample
  // first, without wrapping.
  history_[static_cast<std::size_t>(pos_ + kTaps)] = sample;
  pos_ = (pos_ + 1) % kTaps;
  const float* w = history_.data() + pos_;
  float peak = std::abs(w[11]);
  for (const auto& phase : taps) {
    float acc = 0.0f;
    for (int k = 0; k < kTaps; ++k) acc += phase[static_cast<std::size_t>(k)] * w[k];
    peak = std::max(peak, std::abs(acc));
  }
  return peak;
}

}  // namespace brv::loud
