// Pink noise from white noise: seven one-pole sections whose sum falls 3 dB
// an octave. `b` holds the seven section states; the sum is unscaled.
#pragma once

namespace brv::dsp {

inline float pinkStep(float* b, float w) {
  b[0] = 0.99886f * b[0] + 0.0555179f * w;
  b[1] = 0.99332f * b[1] + 0.0750759f * w;
  b[2] = 0.969f * b[2] + 0.153852f * w;
  b[3] = 0.8665f * b[3] + 0.3104856f * w;
  b[4] = 0.55f * b[4] + 0.5329522f * w;
  b[5] = -0.7616f * b[5] - 0.016898f * w;
  const float sum = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
  b[6] = 0.115926f * w;
  return sum;
}

}  // namespace brv::dsp
