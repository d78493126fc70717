/*
 * Delays stereo sound through one ring per channel, written at a running count and read `target`
 * samples behind it. Blocks are split so that no chunk outgrows the fade buffers. A change of
 * delay is completed within one chunk, and the rest of the block takes the plain copy path.
 */
#include "audio/dsp/output_delay.h"

#include <algorithm>
#include <bit>

namespace brv::dsp {

OutputDelay::OutputDelay(size_t maxDelay, size_t fadeLength)
    : maxDelay_(maxDelay), fadeLength_(std::max<size_t>(fadeLength, 1)) {
  // The ring must hold the longest delay plus one chunk, since a chunk is written before it is
  // read. The power of two lets the mask wrap positions, even when `start - target` runs below
  // zero early on.
  const size_t size = std::bit_ceil(maxDelay_ + fadeLength_);
  bufLeft_.assign(size, 0.0f);
  bufRight_.assign(size, 0.0f);
  mask_ = size - 1;
  fadeLeft_.assign(fadeLength_, 0.0f);
  fadeRight_.assign(fadeLength_, 0.0f);
}

void OutputDelay::process(float* left, float* right, int frames, size_t wanted) {
  size_t done = 0;
  const size_t total = frames > 0 ? static_cast<size_t>(frames) : 0;
  while (done < total) {
    const size_t j = std::min(fadeLength_, total - done);
    processChunk(left + done, right + done, j, wanted);
    done += j;
  }
}

void OutputDelay::processChunk(float* left, float* right, size_t j, size_t wanted) {
  const size_t target = std::min(wanted, maxDelay_);
  const size_t old = currentDelay_;
  const uint64_t start = written_;
  const uint64_t rp = start - target;

  for (size_t i = 0; i < j; ++i) {
    bufLeft_[(start + i) & mask_] = left[i];
    bufRight_[(start + i) & mask_] = right[i];
  }
  written_ += j;

  if (target == old) {
    if (target == 0) return;
    for (size_t i = 0; i < j; ++i) {
      left[i] = bufLeft_[(rp + i) & mask_];
      right[i] = bufRight_[(rp + i) & mask_];
    }
    return;
  }

  const uint64_t oldRead = start - old;
  // The old signal is copied out first, because a longer delay rewrites the same ring positions
  // below.
  for (size_t k = 0; k < j; ++k) {
    fadeLeft_[k] = bufLeft_[(oldRead + k) & mask_];
    fadeRight_[k] = bufRight_[(oldRead + k) & mask_];
  }
  if (old < target) {
    // The stretch already heard is not played twice: silence stands in for
    // it, and the sound after it fades back in.
    for (size_t k = 0; k < target - old; ++k) {
      bufLeft_[(rp + k) & mask_] = 0.0f;
      bufRight_[(rp + k) & mask_] = 0.0f;
    }
    for (size_t k = 0; k < j; ++k) {
      const float ramp = static_cast<float>(k) / static_cast<float>(j);
      bufLeft_[(oldRead + k) & mask_] *= ramp;
      bufRight_[(oldRead + k) & mask_] *= ramp;
    }
  }
  for (size_t i = 0; i < j; ++i) {
    // The weight reaches 1 on the chunk's last sample, so the next chunk joins at the new delay
    // without a step.
    const float l = static_cast<float>(i + 1) / static_cast<float>(j);
    left[i] = fadeLeft_[i] * (1 - l) + bufLeft_[(rp + i) & mask_] * l;
    right[i] = fadeRight_[i] * (1 - l) + bufRight_[(rp + i) & mask_] * l;
  }
  currentDelay_ = target;
}

}  // namespace brv::dsp
