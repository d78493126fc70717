// A strip's spectrum for the mixer interface. The mixer thread pushes sound
// into a ring; the GUI thread reads a smoothed spectrum in dB from it. The
// ring's samples are relaxed atomics and only the write position is
// published (release/acquire), so a spectrum may mix two blocks.
#pragma once

#include <array>
#include <atomic>
#include <vector>

namespace brv::dsp {

class Analyzer {
 public:
  static constexpr int kSize = 4096;
  static constexpr int kBins = kSize / 2;  // bin k at k × 11.71875 Hz

  Analyzer();

  // Mixer thread: appends the mono sum (left + right) / 2. No allocation.
  void push(const float* left, const float* right, int frames);
  // GUI thread: the spectrum in dB (a full-scale sine reads 0 dB), rising at
  // once and falling smoothly from call to call.
  std::vector<float> spectrum();

 private:
  std::array<std::atomic<float>, kSize> ring_;
  std::atomic<int> writeIndex_{0};
  std::vector<float> smoothed_;  // GUI thread only
};

}  // namespace brv::dsp
