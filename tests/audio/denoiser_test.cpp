#include <gtest/gtest.h>

#include <cmath>

#include "audio/dsp/denoiser.h"
#include "dsp_signals.h"

namespace brv::dsp {
namespace {

struct Stereo {
  std::vector<float> left, right;
};

// Runs the denoiser over the signal in 480-frame blocks.
Stereo denoise(Denoiser& d, Stereo s, double amount, double dereverb) {
  for (size_t at = 0; at < s.left.size(); at += 480) {
    const int n = int(std::min<size_t>(480, s.left.size() - at));
    d.process(&s.left[at], &s.right[at], n, amount, dereverb);
  }
  return s;
}

TEST(Denoiser, BypassedAtOrBelowTheThresholdIsBitExact) {
  const Stereo in{dsptest::noise(0.5, 4800, 9), dsptest::noise(0.5, 4800, 10)};
  for (double amount : {0.0, 0.0004, -1.0}) {
    Denoiser d;
    const Stereo out = denoise(d, in, amount, 0.0004);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    EXPECT_FALSE(d.active());
  }
}

// With the dereverberation on and the amount off, the first five frames
// leave every gain at exactly 1: the output is the input 1,024 samples late
// up to sample 3,072. From the sixth frame on the dereverberation works.
TEST(Denoiser, UnityGainsDelayByOneFrameAndDereverbStartsAtFrameSix) {
  const Stereo in{dsptest::noise(0.5, 4800, 11), dsptest::noise(0.5, 4800, 12)};
  Denoiser d;
  const Stereo out = denoise(d, in, 0.0, 1.0);
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(out.left[i], 0.0f, 1e-6);
  for (int i = 1024; i < 3072; ++i) {
    ASSERT_NEAR(out.left[i], in.left[i - 1024], 1e-5) << i;
    ASSERT_NEAR(out.right[i], in.right[i - 1024], 1e-5) << i;
  }
  double change = 0;
  for (int i = 3072; i < 3584; ++i) change = std::max(change, double(std::fabs(out.left[i] - in.left[i - 1024])));
  EXPECT_GT(change, 1e-3);
}

TEST(Denoiser, AmountOneFloorsAtMinus30Db) {
  const int n = 48000 * 2;
  const Stereo in{dsptest::noise(0.1, n, 13), dsptest::noise(0.1, n, 14)};
  Denoiser d;
  const Stereo out = denoise(d, in, 1.0, 0.0);
  const double ratio = dsptest::dbRatio(dsptest::rms(out.left, 48000, n), dsptest::rms(in.left, 48000 - 1024, n - 1024));
  EXPECT_LT(ratio, -6);
  EXPECT_GT(ratio, -30.5);
}

// A loud stretch that stops dead, with a quiet tail 40 dB down: the
// dereverberation pulls the tail down, by no more than 20 dB.
TEST(Denoiser, DereverbTakesAtMost20Db) {
  const int loud = 48000, quiet = 24000;
  Stereo in{dsptest::noise(0.5, loud + quiet, 15), dsptest::noise(0.5, loud + quiet, 16)};
  for (int i = loud; i < loud + quiet; ++i) {
    in.left[i] *= 0.01f;
    in.right[i] *= 0.01f;
  }
  Denoiser d;
  const Stereo out = denoise(d, in, 0.0, 1.0);
  // The tail just after the stop, where the gains sit at the reverb floor.
  const size_t from = loud + 1024 + 2048, to = from + 2048;
  const double ratio = dsptest::dbRatio(dsptest::rms(out.left, from, to), dsptest::rms(in.left, from - 1024, to - 1024));
  EXPECT_LT(ratio, -12);
  EXPECT_GT(ratio, -20.5);
}

TEST(Denoiser, SwitchingOffAndOnRestarts) {
  const Stereo in{dsptest::noise(0.5, 2400, 17), dsptest::noise(0.5, 2400, 18)};
  Denoiser d;
  denoise(d, in, 0.5, 0.0);
  EXPECT_TRUE(d.active());
  Stereo bypass = denoise(d, in, 0.0, 0.0);
  EXPECT_EQ(bypass.left, in.left);
  const Stereo again = denoise(d, in, 0.0, 1.0);
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(again.left[i], 0.0f, 1e-6);
  for (int i = 1024; i < 2400; ++i) ASSERT_NEAR(again.left[i], in.left[i - 1024], 1e-5);
}

// Switched on in digital silence, the noise estimate starts at zero. Left at
// zero it would never rise (it only grows by a factor) and nothing would be
// reduced; it must pick up the noise that follows.
TEST(Denoiser, NoiseAfterSilentStartIsReduced) {
  const int n = 48000 * 2;
  Stereo in{dsptest::noise(0.1, n, 19), dsptest::noise(0.1, n, 20)};
  std::fill(in.left.begin(), in.left.begin() + 4800, 0.0f);
  std::fill(in.right.begin(), in.right.begin() + 4800, 0.0f);
  Denoiser d;
  const Stereo out = denoise(d, in, 1.0, 0.0);
  const double ratio = dsptest::dbRatio(dsptest::rms(out.left, 48000, n), dsptest::rms(in.left, 48000 - 1024, n - 1024));
  EXPECT_LT(ratio, -1);
}

}  // namespace
}  // namespace brv::dsp
