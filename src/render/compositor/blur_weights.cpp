// The Gaussian blur's weights, worked out once per draw instead of for every
// pixel: a software renderer runs the shader's whole loop for each pixel.
#include <algorithm>
#include <cmath>

#include "render/compositor/program_blocks.h"

namespace brv::render {

BlurBlock blurBlock(std::array<float, 2> dir, double radius, int reach) {
  BlurBlock b;
  b.dir = dir;
  const double sigma = std::max(0.5, radius / 2.5);
  const double step = std::max(1.0, radius / 16.0);
  const int most = std::clamp(reach, 0, 16);
  std::array<double, 17> w{};
  double total = 0;
  for (int i = 0; i <= most; ++i) {
    const double x = i * step;
    w[i] = std::exp(-x * x / (2 * sigma * sigma));
    total += i == 0 ? w[i] : 2 * w[i];
  }
  // The outer taps whose weights sum below 1e-3 of the whole change a
  // picture by under a quarter of a level; every read left out is a read
  // less for every pixel.
  int taps = most;
  double dropped = 0;
  while (taps > 0 && dropped + 2 * w[taps] < 1e-3 * total) dropped += 2 * w[taps--];
  const double kept = total - dropped;
  b.weights[0] = static_cast<float>(w[0] / kept);
  if (step > 1) {
    // Taps further apart than neighbouring pixels are read one by one.
    b.fetches = taps;
    for (int i = 1; i <= taps; ++i) {
      b.weights[i] = static_cast<float>(w[i] / kept);
      b.offsets[i - 1] = static_cast<float>(i * step);
    }
    return b;
  }
  for (int i = 1; i <= taps; i += 2) {
    const double near = w[i], far = i + 1 <= taps ? w[i + 1] : 0;
    b.weights[b.fetches + 1] = static_cast<float>((near + far) / kept);
    b.offsets[b.fetches] = static_cast<float>(i + far / (near + far));
    ++b.fetches;
  }
  return b;
}

}  // namespace brv::render
