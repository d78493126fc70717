// The noise gate: a peak follower opens it above the threshold, a hold keeps
// it open, and it closes to `range` dB of attenuation at the release rate.
// The mixer replaces `settings` in place; the state carries on.
#pragma once

#include <atomic>

#include "state/audio_strip.h"

namespace brv::dsp {

class Gate {
 public:
  GateSettings settings;

  // Gates both channels in place with one gain and, when given, stores the
  // gain (0 to 1) in `gainOut`. A disabled gate touches nothing.
  void process(float* left, float* right, int frames, std::atomic<float>* gainOut);

  double gain() const { return gain_; }

 private:
  double gain_ = 1.0;
  double holdCounter_ = 0.0;  // samples
  double envelope_ = 0.0;
};

}  // namespace brv::dsp
