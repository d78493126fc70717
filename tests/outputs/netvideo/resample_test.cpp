#include <gtest/gtest.h>

#include "outputs/netvideo/common/resample.h"

using namespace brv;

// A 48 kHz block passes unchanged; a block at another rate comes out at
// 48 kHz with both channels following their own input.
TEST(Resample, PassesFortyEightKilohertzAndConvertsOthers) {
  ResampleState state;
  std::vector<float> out;
  const float block[] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
  resampleTo48k(state, block, 3, 48000, out);
  EXPECT_EQ(out, std::vector<float>(block, block + 6));

  std::vector<float> ramp;
  for (int i = 0; i < 441; ++i) ramp.insert(ramp.end(), {float(i), float(-i)});
  resampleTo48k(state, ramp.data(), 441, 44100, out);
  ASSERT_GE(out.size() / 2, 478u);
  ASSERT_LE(out.size() / 2, 481u);
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    EXPECT_NEAR(out[i * 2], i * 44100.0 / 48000.0, 1e-3) << i;
    EXPECT_FLOAT_EQ(out[i * 2 + 1], -out[i * 2]);
  }
}

// Two successive blocks at 44.1 kHz give one continuous ramp: the second
// block's first output frames lie between the first block's last frame and
// the second block's first.
TEST(Resample, ContinuesAcrossBlocks) {
  ResampleState state;
  std::vector<float> first, second, all;
  std::vector<float> a, b;
  for (int i = 0; i < 100; ++i) a.insert(a.end(), {float(i), float(i)});
  for (int i = 100; i < 200; ++i) b.insert(b.end(), {float(i), float(i)});
  resampleTo48k(state, a.data(), 100, 44100, first);
  resampleTo48k(state, b.data(), 100, 44100, second);
  all = first;
  all.insert(all.end(), second.begin(), second.end());
  for (std::size_t i = 1; i < all.size() / 2; ++i)
    EXPECT_NEAR(all[i * 2] - all[(i - 1) * 2], 44100.0 / 48000.0, 1e-3) << i;
  ASSERT_FALSE(second.empty());
  EXPECT_GT(second[0], 99.0f);
  EXPECT_LT(second[0], 100.0f);
}
