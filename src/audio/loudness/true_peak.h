#pragma once
// One channel's true-peak detector: 4x oversampling with a 24-tap
// Kaiser-windowed sinc interpolator per phase.
#include <array>

namespace brv::loud {

class TruePeak {
 public:
  static constexpr int kTaps = 24;

  TruePeak();
  void reset();
  // Stores the sample and returns the largest absolute value of the four
  // oversampled points of the current window.
  float push(float sample);

  std::array<std::array<float, kTaps>, 3> taps{};

 private:
  std::array<float, 2 * kTaps> history_{};
  int pos_ = 0;
};

}  // namespace brv::loud
