// The loudness meter on known signals: filter coefficients, the sine
// readings, the window start-up, the absolute gate, channel weights and the
// true-peak detector.
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "audio/loudness/loudness_meter.h"
#include "test_support.h"

namespace brv::loud {
namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// Interleaved sine frames; every channel gets the same wave.
std::vector<float> sine(int channels, double rate, double hz, double peakDb, double seconds,
                        double phase = 0.0) {
  const auto frames = static_cast<std::size_t>(std::llround(rate * seconds));
  const double amp = std::pow(10.0, peakDb / 20.0);
  std::vector<float> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    const auto v = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(f) / rate + phase));
    for (int c = 0; c < channels; ++c) out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
  }
  return out;
}

void feed(Meter& m, const std::vector<float>& s) {
  m.process(s.data(), s.size() / static_cast<std::size_t>(m.channelCount()));
}

TEST(LoudnessMeter, FilterCoefficientsAt48kHzMatchThePublishedTables) {
  Meter m(2, 48000);
  const Biquad& s = m.shelf(1);
  const Biquad& h = m.highPass(1);
  struct Row { double got, want; } rows[] = {
      {s.b0, 1.53512485958697}, {s.b1, -2.69169618940638}, {s.b2, 1.19839281085285},
      {s.a1, -1.69065929318241}, {s.a2, 0.73248077421585}, {h.b0, 1.0}, {h.b1, -2.0},
      {h.b2, 1.0}, {h.a1, -1.99004745483398}, {h.a2, 0.99007225036621}};
  for (const Row& r : rows) EXPECT_NEAR(r.got, r.want, 1e-13);
  EXPECT_EQ(m.samplesPerBlock(), 4800u);
  EXPECT_EQ(Meter(2, 44100).samplesPerBlock(), 4410u);
}

TEST(LoudnessMeter, SineAtMinus23ReadsMinus23AndWindowsStartAsTheyShould) {
  Meter m(2, 48000);
  std::vector<std::pair<double, double>> seen;
  m.onBlock = [&](double mo, double st) { seen.emplace_back(mo, st); };
  const auto s = sine(2, 48000, 1000, -23, 5);
  // Block by block: momentary needs 4 blocks, the short-term maximum 30.
  for (int b = 0; b < 50; ++b) {
    m.process(s.data() + static_cast<std::size_t>(b) * 4800 * 2, 4800);
    const Readings& r = m.readings();
    if (b < 3) EXPECT_EQ(r.momentary, kNegInf) << b;
    else EXPECT_TRUE(std::isfinite(r.momentary)) << b;
    EXPECT_TRUE(std::isfinite(r.shortTerm)) << b;
    if (b < 29) EXPECT_EQ(r.maxShortTerm, kNegInf) << b;
    else EXPECT_TRUE(std::isfinite(r.maxShortTerm)) << b;
  }
  const Readings& r = m.readings();
  EXPECT_NEAR(r.momentary, -23.0, 0.05);
  EXPECT_NEAR(r.shortTerm, -23.0, 0.05);
  EXPECT_NEAR(r.integrated, -23.0, 0.05);
  EXPECT_NEAR(r.truePeakMax, -23.0, 0.05);
  EXPECT_NEAR(r.truePeakL, -23.0, 0.05);
  EXPECT_NEAR(r.truePeakR, -23.0, 0.05);
  EXPECT_NEAR(r.samplePeakMax, -23.0, 0.05);
  EXPECT_NEAR(r.seconds, 5.0, 1e-9);
  EXPECT_NEAR(r.range, 0.0, 0.02);
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen.back().first, r.momentary);

  m.reset();
  EXPECT_EQ(m.readings().integrated, kNegInf);
  EXPECT_EQ(m.readings().seconds, 0.0);
  EXPECT_EQ(m.readings().range, 0.0);
}

TEST(LoudnessMeter, SilenceAndPartialBlocks) {
  Meter m(2, 48000);
  std::vector<float> zeros(48000 * 2 * 4, 0.0f);
  feed(m, zeros);
  const Readings& r = m.readings();
  for (double v : {r.momentary, r.shortTerm, r.integrated, r.maxMomentary, r.maxShortTerm,
                   r.truePeakMax, r.samplePeakMax, r.truePeakL, r.truePeakR})
    EXPECT_EQ(v, kNegInf);
  EXPECT_EQ(r.range, 0.0);
  EXPECT_NEAR(r.seconds, 4.0, 1e-9);

  // An empty block closes nothing; a partial one counts as a block.
  m.endBlock();
  EXPECT_NEAR(m.readings().seconds, 4.0, 1e-9);
  m.process(zeros.data(), 100);
  m.endBlock();
  EXPECT_NEAR(m.readings().seconds, 4.1, 1e-9);
  m.process(zeros.data(), 0);
  EXPECT_NEAR(m.readings().seconds, 4.1, 1e-9);
}

TEST(LoudnessMeter, AbsoluteGateAndHistogramGrid) {
  GatedHistogram h;
  h.clear();
  // The power whose loudness is exactly -70.0 stays out, as does anything below.
  double p = std::pow(10.0, (-70.0 + 0.691) / 10.0);
  for (int i = 0; i < 8 && loudnessOf(p) != -70.0; ++i)
    p = std::nextafter(p, loudnessOf(p) < -70.0 ? 1.0 : 0.0);
  ASSERT_EQ(loudnessOf(p), -70.0);
  h.add(p);
  h.add(p * 0.5);
  h.add(0.0);
  h.add(-1.0);
  EXPECT_EQ(h.count, 0u);
  EXPECT_EQ(h.gatedMean(-100), kNegInf);
  EXPECT_EQ(h.percentile(-100, 0.5), kNegInf);
  EXPECT_EQ(h.relativeGate(-10), kNegInf);

  struct Case { double l; int bin; } cases[] = {{-69.995, 0}, {-23.0, 4700}, {9.999, 7999}, {10.0, 7999}, {40.0, 7999}};
  for (const Case& c : cases) EXPECT_EQ(h.binOf(c.l), c.bin) << c.l;

  // Two values 10 LU apart: a gate between them keeps only the louder one.
  h.add(std::pow(10.0, (-20.0 + 0.691) / 10.0));
  h.add(std::pow(10.0, (-30.0 + 0.691) / 10.0));
  EXPECT_NEAR(h.gatedMean(-25.0), -20.0, 0.01);
  EXPECT_NEAR(h.percentile(-80.0, 0.0), -29.995, 0.006);
  EXPECT_NEAR(h.percentile(-80.0, 1.0), -19.995, 0.006);
}

TEST(LoudnessMeter, ChannelWeightsPerLayout) {
  using W = std::vector<double>;
  struct Case { int channels; ChannelLayout layout; W want; } cases[] = {
      {0, ChannelLayout::Surround, {1}},
      {1, ChannelLayout::Surround, {1}},
      {4, ChannelLayout::Surround, {1, 1, 1, 1}},
      {5, ChannelLayout::Surround, {1, 1, 1, 1.41, 1.41}},
      {6, ChannelLayout::Surround, {1, 1, 1, 1.41, 1.41, 1}},
      {6, ChannelLayout::Film51, {1, 1, 1, 0, 1.41, 1.41}},
      {4, ChannelLayout::Film51, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Meter(c.channels, 48000, c.layout).weights(), c.want) << c.channels;

  // A mono meter never sets the second channel's true peak.
  Meter mono(0, 48000);
  feed(mono, sine(1, 48000, 1000, -6, 1));
  EXPECT_NEAR(mono.readings().truePeakL, -6.0, 0.05);
  EXPECT_EQ(mono.readings().truePeakR, kNegInf);
}

TEST(LoudnessMeter, TruePeakFindsTheOverOfSamplesAtFullScale) {
  // Amplitude 1.4142 at fs/4 and 45 degrees: every sample is +-1.0 but the
  // wave peaks between them, 3 dB above.
  Meter m(2, 48000);
  const double peakDb = 20.0 * std::log10(1.4142);
  feed(m, sine(2, 48000, 12000, peakDb, 1, std::numbers::pi / 4));
  // The short interpolator rises a little near a quarter of the rate.
  EXPECT_GT(m.readings().truePeakMax, 2.91);
  EXPECT_LT(m.readings().truePeakMax, 3.21);
  EXPECT_NEAR(m.readings().samplePeakMax, 0.0, 0.01);
  // NaN samples do not reach the sample peak.
  Meter n(1, 48000);
  std::vector<float> nan(10, std::numeric_limits<float>::quiet_NaN());
  n.process(nan.data(), nan.size());
  EXPECT_EQ(n.readings().samplePeakMax, kNegInf);
}

}  // namespace
}  // namespace brv::loud
