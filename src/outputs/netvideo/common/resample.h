// Linear resampling of received stereo sound to 48 kHz, continuous across
// blocks: the state carries the read position and the previous block's last
// frame into the next block.
#pragma once

#include <cstdint>
#include <vector>

namespace brv {

struct ResampleState {
  std::int32_t rate = 0;  // input rate of the previous block
  double position = 0;    // fractional read position carried over
  float last[2] = {0, 0};
};

// Clears `out` and appends the block (interleaved stereo, `frames` frames at
// `inputRate`) resampled to 48000 Hz.
void resampleTo48k(ResampleState& state, const float* input, int frames, int inputRate, std::vector<float>& out);

}  // namespace brv
