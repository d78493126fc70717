// The blur's weights worked out before the draw: read back into the taps
// they stand for (a filtered read between two neighbours gives both), they
// are the Gaussian's, sum to one over the taps kept, leave out the outer
// taps a small radius does not reach, and a large radius keeps all sixteen
// a side, spaced radius / 16 apart and read one by one.
#include <gtest/gtest.h>

#include <cmath>

#include "render/compositor/program_blocks.h"

namespace brv {
namespace {

TEST(BlurWeights, ReadsGiveTheGaussiansTapsAndSumToOne) {
  struct Case {
    double radius;
    int taps;
    double step;
    int fetches;
  };
  // sigma = radius / 2.5 (at least 0.5); a tap is left out while the outer
  // ones together weigh below 1e-3.
  const Case cases[] = {{0.5, 1, 1, 1}, {3.2, 4, 1, 2}, {16, 16, 1, 8}, {64, 16, 4, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const render::BlurBlock b = render::blurBlock({0.5f, 0}, c.radius);
    EXPECT_FLOAT_EQ(b.dir[0], 0.5f);
    ASSERT_EQ(b.fetches, c.fetches);
    // Each read's weight shared between the taps either side of where it
    // lies, as linear filtering shares it.
    std::array<double, 18> taps{};
    for (int k = 0; k < b.fetches; ++k) {
      const double at = b.offsets[k] / c.step;
      const int below = static_cast<int>(std::floor(at + 1e-6));
      const double share = at - below;
      taps[below] += b.weights[k + 1] * (1 - share);
      taps[below + 1] += b.weights[k + 1] * share;
    }
    double sum = b.weights[0];
    const double sigma = std::max(0.5, c.radius / 2.5);
    for (int i = 1; i <= 16; ++i) {
      sum += 2 * taps[i];
      if (i > c.taps) {
        EXPECT_NEAR(taps[i], 0, 1e-7) << i;
        continue;
      }
      const double x = i * c.step;
      EXPECT_NEAR(taps[i] / b.weights[0], std::exp(-x * x / (2 * sigma * sigma)), 1e-5) << i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int k = b.fetches + 1; k < 20; ++k) EXPECT_EQ(b.weights[k], 0.0f);
  }
}

// The narrow program's taps are read one by one: the Gaussian's weights
// themselves, summing to one; only for taps one pixel apart and at most
// four a side.
TEST(BlurWeights, NarrowTapsAreTheGaussiansOwn) {
  const std::pair<double, int> cases[] = {{0.5, 1}, {3.2, 4}, {4, -1}, {16, -1}, {64, -1}};
  for (const auto& [radius, taps] : cases) {
    SCOPED_TRACE(radius);
    const std::optional<render::BlurBlock> b = render::narrowBlurBlock({0, 0.25f}, radius);
    ASSERT_EQ(b.has_value(), taps > 0);
    if (!b) continue;
    EXPECT_FLOAT_EQ(b->dir[1], 0.25f);
    EXPECT_EQ(b->fetches, taps);
    const double sigma = std::max(0.5, radius / 2.5);
    double sum = b->weights[0];
    for (int i = 1; i <= taps; ++i) {
      EXPECT_NEAR(b->weights[i] / b->weights[0], std::exp(-i * i / (2 * sigma * sigma)), 1e-6) << i;
      sum += 2 * b->weights[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int k = taps + 1; k < 20; ++k) EXPECT_EQ(b->weights[k], 0.0f);
  }
  // A reduced copy's blur reaching no further than the output's keeps
  // fewer taps.
  EXPECT_EQ(render::narrowBlurBlock({0.25f, 0}, 16, 3)->fetches, 3);
}

}  // namespace
}  // namespace brv
