// Block size, the fader law and the peak-meter rule shared by the mixer's
// stages.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace brv::audio {

inline constexpr int kBlock = 480;  // frames per block, 10 ms
inline constexpr int kSampleRate = 48000;
inline constexpr int kOutputs = 8;           // the master and buses A to G
inline constexpr float kMeterDecay = 0.93f;  // per block

// A level in percent as a gain: (max(x, 0) / 100)^4.
inline float faderGain(double percent) {
  const double x = std::max(percent, 0.0) / 100.0;
  return static_cast<float>(x * x * x * x);
}

inline float dbGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

inline float blockPeak(const float* x, int n) {
  float p = 0.0f;
  for (int i = 0; i < n; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

// new = max(peak of the block, previous × 0.93)
inline void meterPeak(std::atomic<float>& meter, float peak) {
  const float decayed = meter.load(std::memory_order_relaxed) * kMeterDecay;
  meter.store(std::max(peak, decayed), std::memory_order_relaxed);
}

// Adds src times a linear ramp from `from` to `to` across one block (sample
// i at from + i × (to − from) / 480) into dst; the buffers never overlap.
inline void rampInto(float* __restrict dst, const float* __restrict src, float from, float to) {
  if (from == to) {
    for (int i = 0; i < kBlock; ++i) dst[i] += src[i] * to;
    return;
  }
  const float step = (to - from) / kBlock;
  for (int i = 0; i < kBlock; ++i) dst[i] += src[i] * (from + static_cast<float>(i) * step);
}

}  // namespace brv::audio
