// The Gaussian blur's weights, worked out once per draw instead of for every
// pixel: a software renderer runs the shader's whole loop for each pixel.
#include <algorithm>
#include <cmath>

#include "render/compositor/program_blocks.h"
#include "render/gpu/gpu_types.h"

namespace brv::render {

namespace {

// The taps of one direction: w[0..taps] the weights `step` apart, not yet
// divided by `kept`, their sum over both sides.
struct Taps {
  std::array<double, 17> w{};
  double step = 1;
  double kept = 1;
  int taps = 0;
};

Taps gaussianTaps(double radius, int reach) {
  Taps t;
  const double sigma = std::max(0.5, radius / 2.5);
  t.step = std::max(1.0, radius / 16.0);
  const int most = std::clamp(reach, 0, 16);
  double total = 0;
  for (int i = 0; i <= most; ++i) {
    const double x = i * t.step;
    t.w[i] = std::exp(-x * x / (2 * sigma * sigma));
    total += i == 0 ? t.w[i] : 2 * t.w[i];
  }
  // The outer taps whose weights sum below 1e-3 of the whole change a
  // picture by under a quarter of a level; every read left out is a read
  // less for every pixel.
  t.taps = most;
  double dropped = 0;
  while (t.taps > 0 && dropped + 2 * t.w[t.taps] < 1e-3 * total) dropped += 2 * t.w[t.taps--];
  t.kept = total - dropped;
  return t;
}

}  // namespace

BlurBlock blurBlock(std::array<float, 2> dir, double radius, int reach) {
  BlurBlock b;
  b.dir = dir;
  const Taps t = gaussianTaps(radius, reach);
  b.weights[0] = static_cast<float>(t.w[0] / t.kept);
  if (t.step > 1) {
    // Taps further apart than neighbouring pixels are read one by one.
    b.fetches = t.taps;
    for (int i = 1; i <= t.taps; ++i) {
      b.weights[i] = static_cast<float>(t.w[i] / t.kept);
      b.offsets[i - 1] = static_cast<float>(i * t.step);
    }
    return b;
  }
  for (int i = 1; i <= t.taps; i += 2) {
    const double near = t.w[i], far = i + 1 <= t.taps ? t.w[i + 1] : 0;
    b.weights[b.fetches + 1] = static_cast<float>((near + far) / t.kept);
    b.offsets[b.fetches] = static_cast<float>(i + far / (near + far));
    ++b.fetches;
  }
  return b;
}

std::optional<BlurBlock> narrowBlurBlock(std::array<float, 2> dir, double radius, int reach) {
  const Taps t = gaussianTaps(radius, reach);
  if (t.step > 1 || t.taps > kNarrowBlurTaps) return std::nullopt;
  BlurBlock b;
  b.dir = dir;
  b.fetches = t.taps;
  for (int i = 0; i <= t.taps; ++i) b.weights[i] = static_cast<float>(t.w[i] / t.kept);
  return b;
}

BlurPlan blurPlan(double radius, int width, int height) {
  const double sigma = std::max(0.5, radius / 2.5);
  // Halving the picture before and stretching it back after blurs it a
  // little too: variance 1/4 pixel squared per halving (a 2 x 2 average)
  // and divisor^2 / 6 for the stretch (linear filtering). The blur in
  // between makes up the rest. Stretched back from a grid of pixels two
  // apart, a Gaussian of sigma 6 or more is within 2 levels of itself inside
  // the frame; four apart, one of sigma 20 or more. The outermost pixels,
  // which the stretch holds at the value of the reduced copy's edge, may be
  // a few levels further off.
  BlurPlan plan;
  plan.divisor = sigma >= 20 && width >= 64 && height >= 64  ? 4
                 : sigma >= 6 && width >= 32 && height >= 32 ? 2
                                                             : 1;
  if (plan.divisor == 1) {
    plan.radius = radius;
    return plan;
  }
  double added = plan.divisor * plan.divisor / 6.0;
  for (int d = 2; d <= plan.divisor; d *= 2) added += (d / 2.0) * (d / 2.0) / 4;
  const double smallSigma = std::sqrt(std::max(0.25, sigma * sigma - added)) / plan.divisor;
  plan.radius = smallSigma * 2.5;
  // As far out as the blur at the full size reaches: 16 taps radius / 16
  // apart once the radius is 16 or more.
  plan.reach = static_cast<int>(std::max(radius, 16.0) / plan.divisor);
  return plan;
}

std::vector<double> blurTapWeights(double radius, int reach) {
  const Taps t = gaussianTaps(radius, reach);
  if (t.step <= 1) {
    std::vector<double> weights(static_cast<std::size_t>(t.taps) + 1);
    for (int i = 0; i <= t.taps; ++i) weights[static_cast<std::size_t>(i)] = t.w[i] / t.kept;
    return weights;
  }
  // Read at i x step, between the pixels at its floor and the next.
  std::vector<double> weights(static_cast<std::size_t>(std::ceil(t.taps * t.step)) + 2);
  weights[0] = t.w[0] / t.kept;
  for (int i = 1; i <= t.taps; ++i) {
    const double at = i * t.step, below = std::floor(at), part = at - below;
    const auto pixel = static_cast<std::size_t>(below);
    weights[pixel] += (1 - part) * t.w[i] / t.kept;
    weights[pixel + 1] += part * t.w[i] / t.kept;
  }
  while (weights.size() > 1 && weights.back() == 0) weights.pop_back();
  return weights;
}

}  // namespace brv::render
