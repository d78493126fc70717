/*
 * Interpolates between neighbouring stereo frames at a fractional read position, and copies blocks
 * that are already at 48 kHz or have no valid rate.
 */
#include "outputs/netvideo/common/resample.h"

#include <cmath>

namespace brv {

void resampleTo48k(ResampleState& state, const float* in, int frames, int inputRate, std::vector<float>& out) {
  out.clear();
  if (frames <= 0) return;
  if (inputRate == 48000 || inputRate < 1) {
    out.assign(in, in + std::size_t(frames) * 2);
    return;
  }
  if (inputRate != state.rate) {
    state.rate = inputRate;
    state.position = 0;
    state.last[0] = in[0];
    state.last[1] = in[1];
  }
  // The position is never below -1, where state.last stands in for the frame before the block. At
  // 96000 Hz five frames are read at 0 and 2, and 4 - 5 leaves -1 for the next block.
  double p = state.position;
  const double step = inputRate / 48000.0;
  while (p < frames - 1) {
    const int i = int(std::floor(p));
    const float* a = i < 0 ? state.last : in + std::size_t(i) * 2;
    const float* b = in + std::size_t(i + 1) * 2;
    const float t = float(p - i);
    out.push_back(a[0] + (b[0] - a[0]) * t);
    out.push_back(a[1] + (b[1] - a[1]) * t);
    p += step;
  }
  state.position = p - frames;
  state.last[0] = in[std::size_t(frames - 1) * 2];
  state.last[1] = in[std::size_t(frames - 1) * 2 + 1];
}

}  // namespace brv
