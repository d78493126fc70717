// Test signals and measures shared by the sound processor tests.
#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace brv::dsptest {

// `start` is the index of the first sample: passing 480 continues the tone of a 480-frame block
// without a jump in phase.
inline std::vector<float> sine(double freq, double amplitude, int frames, int start = 0) {
  std::vector<float> v(frames);
  for (int i = 0; i < frames; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * (start + i) / 48000.0));
  return v;
}

// The same seed repeats the same samples, so a test can build its input twice.
inline std::vector<float> noise(double amplitude, int frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(static_cast<float>(-amplitude), static_cast<float>(amplitude));
  std::vector<float> v(frames);
  for (float& x : v) x = d(rng);
  return v;
}

// Covers `from` up to but not including `to`, which must be greater.
inline double rms(const std::vector<float>& v, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to; ++i) e += double(v[i]) * v[i];
  return std::sqrt(e / double(to - from));
}

inline double dbRatio(double a, double b) { return 20 * std::log10(a / b); }

}  // namespace brv::dsptest
