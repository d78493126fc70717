/*
 * Delays two channels through a pair of rings that share one index.
 */
#include "audio/dsp/delay_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/dsp/levels.h"

namespace brv::dsp {

void DelayLine::setDelayMs(double ms) {
  const int n = !(ms > 0) ? 0 : static_cast<int>(std::lround(std::min(ms, 10000.0) * kSamplesPerMs));
  if (n == delaySamples_) return;
  delaySamples_ = n;
  ringLeft_.assign(n + 1, 0.0f);
  ringRight_.assign(n + 1, 0.0f);
  index_ = 0;
}

void DelayLine::process(float* left, float* right, int frames) {
  if (delaySamples_ == 0 || frames <= 0) return;
  const int size = delaySamples_ + 1;
  for (int i = 0; i < frames; ++i) {
    // The swap hands out the old sample before the new one takes its slot, so 48 delay samples
    // mean 49 slots and a sample returns 49 steps later.
    std::swap(left[i], ringLeft_[index_]);
    std::swap(right[i], ringRight_[index_]);
    index_ = index_ + 1 == size ? 0 : index_ + 1;
  }
}

}  // namespace brv::dsp
