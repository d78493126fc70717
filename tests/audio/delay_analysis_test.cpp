/*
 * Checks the delay lines, the FFT and the spectrum analyzer against sample positions and levels
 * worked out by hand at 48 kHz. The delays process their buffers in place, so the tests keep a
 * copy of the input and compare the output with it at a shifted index. Plain delayed sound must
 * match bit for bit, while fades and spectra get a small tolerance. State carries over from call
 * to call, so the order and number of calls within a test are part of what it checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "audio/dsp/analyzer.h"
#include "audio/dsp/delay_line.h"
#include "audio/dsp/fft.h"
#include "audio/dsp/output_delay.h"
#include "dsp_signals.h"

namespace brv::dsp {
namespace {

// One millisecond is 48 samples: 2.5 ms gives 120, and 0.01 ms is 0.48 samples, which rounds to 0.
// Negative values and NaN give 0, and 10,000 ms is the upper limit.
TEST(DelayLine, SetDelayRoundsAndClamps) {
  const std::pair<double, int> cases[] = {{0, 0},     {0.01, 0},       {-4, 0},   {1, 48},
                                          {2.5, 120}, {20000, 480000}, {10000, 480000}, {std::nan(""), 0}};
  for (const auto& [ms, samples] : cases) {
    DelayLine d;
    d.setDelayMs(ms);
    EXPECT_EQ(d.delaySamples(), samples) << ms;
  }
}

TEST(DelayLine, LagsByDelayPlusOneAndRestartsOnChange) {
  DelayLine d;
  auto l = dsptest::noise(1, 960, 4), r = dsptest::noise(1, 960, 5);
  const auto l0 = l, r0 = r;
  d.process(l.data(), r.data(), 960);
  EXPECT_EQ(l, l0);  // no delay set: untouched

  // 1 ms is 48 samples and the line adds one, hence 49. Two calls of 480 show that the ring
  // carries over between blocks.
  d.setDelayMs(1);
  d.process(l.data(), r.data(), 480);
  d.process(l.data() + 480, r.data() + 480, 480);
  for (int i = 0; i < 49; ++i) ASSERT_EQ(l[i], 0.0f);
  for (int i = 49; i < 960; ++i) {
    ASSERT_EQ(l[i], l0[i - 49]);
    ASSERT_EQ(r[i], r0[i - 49]);
  }
  // 1.001 ms is 48.048 samples, which rounds to 48 again. A change to 96 samples below does empty
  // the ring, so silence comes out first.
  d.setDelayMs(1.001);  // same sample count: the ring carries on
  std::vector<float> a(1, 0.0f), b(1, 0.0f);
  d.process(a.data(), b.data(), 1);
  EXPECT_EQ(a[0], l0[960 - 49]);
  d.setDelayMs(2);
  d.process(a.data(), b.data(), 1);
  EXPECT_EQ(a[0], 0.0f);
}

// The ring must hold the longest delay plus one block, 96,000 + 480 = 96,480, rounded up to a
// power of two. A request for 144,000 is held to 96,000.
TEST(OutputDelay, RingSizeAndLongestDelay) {
  OutputDelay d(96000, 480);
  EXPECT_EQ(d.ringSize(), 131072u);
  std::vector<float> l(480, 0.25f), r(480, 0.25f);
  d.process(l.data(), r.data(), 480, 144000);
  EXPECT_EQ(d.currentDelay(), 96000u);
}

// A 1 kHz tone through an output delay in 480-frame blocks, the delay
// changing from `from` to `to` at block 10.
struct DelayRun {
  std::vector<float> in, out;
};

// The delay changes at sample 4,800. The right channel is processed as well but not returned.
DelayRun runDelay(size_t from, size_t to, int blocks = 16) {
  OutputDelay d(96000, 480);
  DelayRun run{dsptest::sine(1000, 0.5, 480 * blocks), {}};
  run.out = run.in;
  auto right = run.in;
  for (int b = 0; b < blocks; ++b)
    d.process(&run.out[b * 480], &right[b * 480], 480, b < 10 ? from : to);
  return run;
}

// Growing by 960 samples moves the read position back by two blocks, so the input of block 10,
// heard once while fading out, is played again while fading in.
TEST(OutputDelay, GrowingFadesOutInsertsSilenceAndFadesIn) {
  const DelayRun run = runDelay(0, 960);
  for (int i = 0; i < 4800; ++i) ASSERT_EQ(run.out[i], run.in[i]);
  // Block 10 fades the sound out.
  for (int i = 0; i < 480; ++i) {
    // The fade-out uses i + 1 and reaches 0 on the block's last sample; the fade-in uses i and
    // starts from 0.
    const float expected = run.in[4800 + i] * (1 - (i + 1) / 480.0f);
    ASSERT_NEAR(run.out[4800 + i], expected, 1e-6) << i;
  }
  // Block 11 is silence, block 12 fades block 10's input back in.
  for (int i = 5280; i < 5760; ++i) ASSERT_EQ(run.out[i], 0.0f);
  for (int i = 0; i < 480; ++i)
    ASSERT_NEAR(run.out[5760 + i], run.in[4800 + i] * (i / 480.0f), 1e-6);
  for (int i = 6240; i < 7680; ++i) ASSERT_EQ(run.out[i], run.in[i - 960]);
}

TEST(OutputDelay, ShrinkingCrossfadesWithoutSilence) {
  const DelayRun run = runDelay(960, 480);
  // The first 1,440 samples are skipped because the delay grows from 0 to 960 there, with its own
  // fade-out, silence and fade-in.
  for (int i = 1440; i < 4800; ++i) ASSERT_EQ(run.out[i], run.in[i - 960]);
  for (int i = 0; i < 480; ++i) {
    const float l = (i + 1) / 480.0f;
    const float expected = run.in[4800 + i - 960] * (1 - l) + run.in[4800 + i - 480] * l;
    ASSERT_NEAR(run.out[4800 + i], expected, 1e-6);
  }
  for (int i = 5280; i < 7680; ++i) ASSERT_EQ(run.out[i], run.in[i - 480]);
}

TEST(OutputDelay, LongBlocksRunInChunks) {
  // Calls of 1,000 and 2,000 frames exceed the 480 given here, and the delay must stay seamless
  // across the inner chunks.
  OutputDelay d(96000, 480);
  std::vector<float> zl(480, 0.0f), zr(480, 0.0f);
  d.process(zl.data(), zr.data(), 480, 300);  // the change happens on silence
  const auto in = dsptest::noise(1, 3000, 6);
  auto l = in, r = in;
  d.process(l.data(), r.data(), 1000, 300);
  d.process(l.data() + 1000, r.data() + 1000, 2000, 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(l[i], 0.0f);
  for (int i = 300; i < 3000; ++i) ASSERT_EQ(l[i], in[i - 300]) << i;
  EXPECT_EQ(d.currentDelay(), 300u);
}

TEST(Fft, TrivialSizesAndAgreementWithTheDft) {
  std::vector<std::complex<float>> empty, one{{0.5f, -2.0f}};
  fft(empty);
  fft(one);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one[0], std::complex<float>(0.5f, -2.0f));

  const auto re = dsptest::noise(1, 64, 7), im = dsptest::noise(1, 64, 8);
  std::vector<std::complex<float>> x(64);
  for (int i = 0; i < 64; ++i) x[i] = {re[i], im[i]};
  const auto input = x;
  fft(x);
  for (int k = 0; k < 64; ++k) {
    // The reference is the plain sum in double precision, with a negative exponent and no scaling.
    std::complex<double> sum;
    for (int n = 0; n < 64; ++n)
      sum += std::complex<double>(input[n]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 64);
    EXPECT_NEAR(x[k].real(), sum.real(), 1e-4);
    EXPECT_NEAR(x[k].imag(), sum.imag(), 1e-4);
  }
}

TEST(Analyzer, FullScaleSineReadsZeroDbAndSilenceDecays) {
  Analyzer a;
  const auto tone = dsptest::sine(1500, 1.0, 4096);
  a.push(tone.data(), tone.data(), 4096);
  const auto s = a.spectrum();
  ASSERT_EQ(s.size(), 2048u);
  // 2,048 bins over 24 kHz are 11.71875 Hz apart, so 1,500 Hz falls exactly on bin 128 and does
  // not spread.
  EXPECT_NEAR(s[128], 0.0, 0.1);
  EXPECT_LT(s[200], -60);

  const std::vector<float> silence(4096, 0.0f);
  a.push(silence.data(), silence.data(), 4096);
  auto first = a.spectrum();
  EXPECT_NEAR(first[128], 0.85 * s[128] + 0.15 * -180, 1e-3);  // falls smoothly
  // Each call to spectrum() takes another smoothing step even when nothing was pushed, so 300
  // calls bring the bin down to -180.
  for (int i = 0; i < 300; ++i) first = a.spectrum();
  EXPECT_NEAR(first[128], -180, 0.01);

  a.push(tone.data(), tone.data(), 4096);
  EXPECT_NEAR(a.spectrum()[128], 0.0, 0.1);  // rises at once
}

TEST(Analyzer, FreshSpectrumStartsFromTheDisplayFloor) {
  Analyzer a;
  // The smoothing starts from -120 and silence reads -180, so the first call gives -102 - 27 =
  // -129 dB.
  for (float v : a.spectrum()) ASSERT_NEAR(v, 0.85 * -120 + 0.15 * -180, 1e-3);
}

}  // namespace
}  // namespace brv::dsp
