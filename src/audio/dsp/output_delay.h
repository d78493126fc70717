// The delay of the master and of each bus. It can change while sound runs: a
// shorter delay skips ahead with a crossfade, a longer one crossfades into
// inserted silence and fades the sound back in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brv::dsp {

class OutputDelay {
 public:
  // Delays up to `maxDelay` samples; a change crossfades over `fadeLength`
  // samples (at least 1). The rings are the next power of two at or above
  // maxDelay + fadeLength.
  OutputDelay(size_t maxDelay, size_t fadeLength);

  // Delays both channels in place by `wanted` samples (at most maxDelay).
  // Longer blocks than fadeLength run in chunks of fadeLength. No allocation.
  void process(float* left, float* right, int frames, size_t wanted);

  size_t currentDelay() const { return currentDelay_; }
  size_t ringSize() const { return bufLeft_.size(); }

 private:
  void processChunk(float* left, float* right, size_t frames, size_t wanted);

  std::vector<float> bufLeft_;
  std::vector<float> bufRight_;
  size_t mask_ = 0;
  size_t maxDelay_ = 0;
  size_t fadeLength_ = 1;
  std::vector<float> fadeLeft_;
  std::vector<float> fadeRight_;
  size_t currentDelay_ = 0;
  uint64_t written_ = 0;
};

}  // namespace brv::dsp
