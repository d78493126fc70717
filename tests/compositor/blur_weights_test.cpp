// The blur's weights worked out before the draw: they sum to one over the
// taps kept, the outer taps a small radius does not reach are left out, and
// a large radius keeps all sixteen a side, spaced radius / 16 apart.
#include <gtest/gtest.h>

#include <cmath>

#include "render/compositor/program_blocks.h"

namespace brv {
namespace {

TEST(BlurWeights, KeepTheTapsThatChangeAPictureAndSumToOne) {
  struct Case {
    double radius;
    int taps;
    float step;
  };
  // sigma = radius / 2.5 (at least 0.5); a tap is left out while the outer
  // ones together weigh below 1e-4.
  const Case cases[] = {{0.5, 2, 1}, {3.2, 5, 1}, {16, 16, 1}, {64, 16, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const render::BlurBlock b = render::blurBlock({0.5f, 0}, c.radius);
    EXPECT_EQ(b.taps, c.taps);
    EXPECT_FLOAT_EQ(b.step, c.step);
    EXPECT_FLOAT_EQ(b.dir[0], 0.5f);
    double sum = b.weights[0];
    for (int i = 1; i <= b.taps; ++i) {
      sum += 2 * b.weights[i];
      EXPECT_LT(b.weights[i], b.weights[i - 1]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int i = b.taps + 1; i < 20; ++i) EXPECT_EQ(b.weights[i], 0.0f);
    // The Gaussian's own ratio between neighbours.
    const double sigma = std::max(0.5, c.radius / 2.5);
    EXPECT_NEAR(b.weights[1] / b.weights[0], std::exp(-c.step * c.step / (2 * sigma * sigma)), 1e-5);
  }
}

}  // namespace
}  // namespace brv
