// A strip's delay in milliseconds, which lines an input's sound up with its
// picture. A change of delay restarts it from silence.
#pragma once

#include <vector>

namespace brv::dsp {

class DelayLine {
 public:
  // 0 for values not above 0 (or not a number), else at most 10 s, in whole samples. Only a change
  // of the sample count remakes (and silences) the rings.
  void setDelayMs(double ms);
  // Delays both channels in place by the delay + 1 samples; nothing at a
  // delay of 0. No allocation.
  void process(float* left, float* right, int frames);

  int delaySamples() const { return delaySamples_; }

 private:
  std::vector<float> ringLeft_;
  std::vector<float> ringRight_;
  int index_ = 0;
  int delaySamples_ = 0;
};

}  // namespace brv::dsp
