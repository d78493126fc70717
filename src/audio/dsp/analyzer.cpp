/*
 * Keeps the latest kSize mono samples in a ring and, on request, windows, transforms and smooths
 * them into dB per bin.
 */
#include "audio/dsp/analyzer.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "audio/dsp/fft.h"
#include "audio/dsp/levels.h"

namespace brv::dsp {

Analyzer::Analyzer() {
  for (auto& v : ring_) v.store(0.0f, std::memory_order_relaxed);
}

void Analyzer::push(const float* left, const float* right, int frames) {
  int w = writeIndex_.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i) {
    ring_[w].store((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
    w = (w + 1) % kSize;
  }
  writeIndex_.store(w, std::memory_order_release);
}

std::vector<float> Analyzer::spectrum() {
  const int w = writeIndex_.load(std::memory_order_acquire);
  std::vector<std::complex<float>> x(kSize);
  for (int i = 0; i < kSize; ++i) {
    const double h = (1.0 - std::cos(2.0 * std::numbers::pi * i / (kSize - 1))) / 2.0;
    // The write position names the oldest sample, so i runs from oldest to newest.
    const float s = ring_[(w + i) % kSize].load(std::memory_order_relaxed);
    x[i] = {static_cast<float>(h * s), 0.0f};
  }
  fft(x);
  if (smoothed_.size() != kBins) smoothed_.assign(kBins, -120.0f);
  for (int k = 0; k < kBins; ++k) {
    // The Hann window averages one half, so a full-scale sine peaks near 4096 / 2 / 2 = 1024.
    const double m = std::abs(x[k]) / 1024.0;
    const float v = static_cast<float>(amplitudeDb(m));
    float& s = smoothed_[k];
    // A fall covers 15% of the gap: -20 dB followed by -40 dB reads -23 dB.
    s = v > s ? v : 0.85f * s + 0.15f * v;
  }
  return smoothed_;
}

}  // namespace brv::dsp
