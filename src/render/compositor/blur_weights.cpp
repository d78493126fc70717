// The Gaussian blur's weights, worked out once per draw instead of for every
// pixel: a software renderer runs the shader's whole loop for each pixel.
#include <algorithm>
#include <cmath>

#include "render/compositor/program_blocks.h"

namespace brv::render {

BlurBlock blurBlock(std::array<float, 2> dir, double radius) {
  BlurBlock b;
  b.dir = dir;
  const double sigma = std::max(0.5, radius / 2.5);
  const double step = std::max(1.0, radius / 16.0);
  b.step = static_cast<float>(step);
  std::array<double, 17> w{};
  double total = 0;
  for (int i = 0; i <= 16; ++i) {
    const double x = i * step;
    w[i] = std::exp(-x * x / (2 * sigma * sigma));
    total += i == 0 ? w[i] : 2 * w[i];
  }
  // The outer taps whose weights sum below 1e-4 of the whole change no
  // 8-bit value.
  int taps = 16;
  double dropped = 0;
  while (taps > 0 && dropped + 2 * w[taps] < 1e-4 * total) dropped += 2 * w[taps--];
  b.taps = taps;
  const double kept = total - dropped;
  for (int i = 0; i <= taps; ++i) b.weights[i] = static_cast<float>(w[i] / kept);
  return b;
}

}  // namespace brv::render
