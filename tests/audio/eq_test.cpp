/*
 * Designs equaliser bands, reads their coefficients or response, and plays short blocks through
 * the filters to check both the maths and the sound. Most tests build a band with a small helper
 * and hand it to one filter or to a whole equaliser, which must be configured before it processes.
 * Response checks work on settings alone, while the later tests depend on the order of configure
 * and process calls, because filter state survives from one block to the next. Sound is processed
 * in place, so a test that needs the input afterwards copies it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "audio/dsp/eq_band_filter.h"
#include "audio/dsp/parametric_eq.h"
#include "dsp_signals.h"

namespace brv::dsp {
namespace {

// Omitting the slope gives 12, which matters to the cut types. The enabled flag keeps its default,
// so a test that wants a band off clears it afterwards.
EqBand band(const std::string& type, double freq, double gain, double q, int slope = 12) {
  EqBand b;
  b.type = type;
  b.freq = freq;
  b.gain = gain;
  b.q = q;
  b.slope = slope;
  return b;
}

// The Q that a normalised second-order cut section was designed with.
double sectionQ(const EqBandFilter::Section& s, double freq) {
  // For a normalised section a2 = (1 - alpha) / (1 + alpha), so this quotient gives alpha back.
  // With alpha = 0.5, a2 is 1/3 and (2/3) / (4/3) is 0.5 again.
  const double alpha = (1 - s.a2) / (1 + s.a2);
  return std::sin(2 * std::numbers::pi * freq / 48000.0) / (2 * alpha);
}

// Compares coefficients exactly, without a tolerance. Two settings pass only if they lead to the
// same numbers, as when a limit replaces an out-of-range value before the design starts.
bool sameSections(const EqBand& a, const EqBand& b) {
  EqBandFilter fa, fb;
  fa.design(a, 48000);
  fb.design(b, 48000);
  if (fa.sections().size() != fb.sections().size()) return false;
  for (size_t i = 0; i < fa.sections().size(); ++i) {
    const auto &x = fa.sections()[i], &y = fb.sections()[i];
    if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2) return false;
  }
  return true;
}

// The reference table was made offline by make_eq_reference.py from the
// analogue prototypes and the Butterworth closed form, not from the biquads.
TEST(ParametricEq, ResponseMatchesIndependentReferenceTable) {
  std::ifstream in(std::string(BRV_TEST_DATA_DIR) + "/eq_reference.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  // The first line holds column titles and would make std::stod throw.
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string type, cell;
    std::getline(ss, type, ',');
    // Columns after the type: frequency, gain, Q, slope, the frequency to measure at, and the
    // expected level in dB.
    double v[6];
    for (double& x : v) {
      std::getline(ss, cell, ',');
      x = std::stod(cell);
    }
    const EqBand b = band(type, v[0], v[1], v[2], int(v[3]));
    EXPECT_NEAR(ParametricEq::bandResponseDb(b, v[4]), v[5], 0.01) << line;
    ++rows;
  }
  // 713 rows. Without this count an empty or shortened table would pass, since the loop would
  // simply compare less.
  EXPECT_EQ(rows, 23 * 31);
}

// Frequencies are held between 10 Hz and 23520 Hz, which is 0.49 of the 48000 Hz rate. The 23000
// Hz case must differ, which shows that the upper limit isn't reached earlier.
TEST(ParametricEq, DesignClampsFrequencyAndQ) {
  EXPECT_TRUE(sameSections(band("Bell", 5, 6, 1), band("Bell", 10, 6, 1)));
  EXPECT_TRUE(sameSections(band("Bell", 30000, 6, 1), band("Bell", 23520, 6, 1)));
  EXPECT_FALSE(sameSections(band("Bell", 23000, 6, 1), band("Bell", 23520, 6, 1)));
  EXPECT_TRUE(sameSections(band("Notch", 1000, 0, 0.001), band("Notch", 1000, 0, 0.025)));
  EXPECT_TRUE(sameSections(band("LowCut", 3, 0, 0.7071, 6), band("LowCut", 10, 0, 0.7071, 6)));
}

TEST(ParametricEq, CutSlopesBuildButterworthCascades) {
  struct Case {
    int slope;
    double q;
    std::vector<double> qs;  // 0 marks a first-order section
  };
  const Case cases[] = {
      {6, 0.7071, {0}},
      {12, 0.7071, {0.7071}},
      {12, 2.0, {2.0}},
      {18, 0.7071, {0, 1.0}},
      {18, 1.4142, {0, 2.0}},
      {24, 0.7071, {0.5412, 1.3066}},
      {24, 1.4142, {0.5412, 2.6132}},
      {36, 0.7071, {0.5176, 0.7071, 1.9319}},
      {48, 0.7071, {0.5098, 0.6013, 0.9, 2.5629}},
      {30, 0.5, {0.5}},
  };
  for (const Case& c : cases) {
    EqBandFilter f;
    f.design(band("LowCut", 100, 0, c.q, c.slope), 48000);
    ASSERT_EQ(f.sections().size(), c.qs.size()) << c.slope;
    for (size_t i = 0; i < c.qs.size(); ++i) {
      const auto& s = f.sections()[i];
      // A first-order section has no second-delay terms. With a2 = 0, sectionQ would still return
      // a number, but not a meaningful Q, so the coefficients are checked instead.
      if (c.qs[i] == 0) {
        EXPECT_EQ(s.b2, 0.0);
        EXPECT_EQ(s.a2, 0.0);
      } else {
        EXPECT_NEAR(sectionQ(s, 100), c.qs[i], 1e-4) << c.slope << " section " << i;
      }
    }
  }
}

// A tilt of 6 dB is split around its centre: -3 dB far below, 0 dB at 1000 Hz and +3 dB far above.
// An unknown type has a flat response.
TEST(ParametricEq, ShapesAtTheirExtremes) {
  const EqBand tilt = band("TiltShelf", 1000, 6, 3);
  EXPECT_NEAR(ParametricEq::bandResponseDb(tilt, 20), -3.0, 0.05);
  EXPECT_NEAR(ParametricEq::bandResponseDb(tilt, 1000), 0.0, 1e-9);
  EXPECT_NEAR(ParametricEq::bandResponseDb(tilt, 23000), 3.0, 0.05);
  for (double f : {20.0, 1000.0, 20000.0})
    EXPECT_NEAR(ParametricEq::bandResponseDb(band("Shelf?", 1000, 12, 1), f), 0.0, 1e-12);
  // A notch at its own frequency has no output at all.
  EXPECT_EQ(ParametricEq::bandResponseDb(band("Notch", 1000, 0, 1), 1000), -180.0);

  // Band levels and output gain add up in dB, and a disabled band adds nothing: -4.5 + 6 = 1.5.
  // The floor of -180 dB belongs to the single band, so the total with the notch may go below or
  // above it.
  EqSettings s;
  s.outputGain = -4.5;
  EXPECT_EQ(ParametricEq::responseDb(s, 1000), -4.5);
  s.bands = {band("Bell", 1000, 6, 1), band("Bell", 1000, 3, 1)};
  s.bands[1].enabled = false;
  EXPECT_NEAR(ParametricEq::responseDb(s, 1000), 1.5, 1e-9);
  s.bands.push_back(band("Notch", 1000, 0, 1));
  EXPECT_NEAR(ParametricEq::responseDb(s, 1000), 1.5 - 180, 1e-9);
}

TEST(ParametricEq, DisabledIsBitExactEvenWithOutputGain) {
  EqSettings s;
  s.enabled = false;
  s.outputGain = 6;
  s.bands = {band("Bell", 1000, 6, 1)};
  ParametricEq eq;
  eq.configure(s);
  auto l = dsptest::noise(0.5, 480, 1), r = dsptest::noise(0.5, 480, 2);
  const auto l0 = l, r0 = r;
  eq.process(l.data(), r.data(), 480);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);

  // The same settings must change the sound once enabled, otherwise the exact comparison above
  // would prove nothing.
  s.enabled = true;
  eq.configure(s);
  eq.process(l.data(), r.data(), 480);
  EXPECT_NE(l, l0);
}

// Runs a 100 Hz tone through an equaliser set up with `before`, applies
// `after`, and returns what a block of silence then brings out: the filters'
// stored state, or exactly nothing when they were reset.
float tailAfterChange(const EqSettings& before, const EqSettings& after) {
  ParametricEq eq;
  eq.configure(before);
  // Both channels carry the same tone, so measuring the left one below is enough.
  auto l = dsptest::sine(100, 0.5, 4800), r = l;
  eq.process(l.data(), r.data(), 4800);
  eq.configure(after);
  std::vector<float> zl(480, 0.0f), zr(480, 0.0f);
  eq.process(zl.data(), zr.data(), 480);
  float tail = 0;
  for (float v : zl) tail = std::max(tail, std::fabs(v));
  return tail;
}

// Gain, frequency and Q can move while sound plays, so the stored state must survive them. A
// change of type, slope, band count or enabled flag clears it, and a cleared filter fed with zeros
// gives exactly 0, hence the equality check.
TEST(ParametricEq, ParameterChangesKeepStatesLayoutChangesReset) {
  EqSettings before;
  before.enabled = true;
  before.bands = {band("Bell", 100, 0, 1), band("LowCut", 30, 0, 0.7071, 24)};

  EqSettings gain = before;
  gain.bands[0].gain = 6;
  gain.bands[1].freq = 35;
  gain.bands[1].q = 1;
  EXPECT_GT(tailAfterChange(before, gain), 1e-3f);

  EqSettings type = before;
  type.bands[0].type = "LowShelf";
  EqSettings slope = before;
  slope.bands[1].slope = 48;
  EqSettings more = before;
  more.bands.push_back(band("Bell", 5000, 3, 1));
  EqSettings disabledBand = before;
  disabledBand.bands[1].enabled = false;
  for (const EqSettings* s : {&type, &slope, &more, &disabledBand})
    EXPECT_EQ(tailAfterChange(before, *s), 0.0f);
}

// The largest jump between neighbouring samples stands for a click. A gain of 6 dB is a factor of
// 1.995, so the tone's own slope stays just under the limit of 2.1.
TEST(ParametricEq, GainChangeMidToneMakesNoStep) {
  EqSettings s;
  s.enabled = true;
  s.bands = {band("Bell", 100, 0, 1)};
  ParametricEq eq;
  eq.configure(s);
  auto l = dsptest::sine(100, 0.5, 9600), r = l;
  eq.process(l.data(), r.data(), 4800);
  s.bands[0].gain = 6;
  eq.configure(s);
  eq.process(l.data() + 4800, r.data() + 4800, 4800);
  float steady = 0, changed = 0;
  // The first half of the steady part is left out to let the filter settle. Index 4800 counts as
  // changed and compares with sample 4799, so the seam itself is measured.
  for (int i = 2401; i < 9600; ++i) {
    float& largest = i < 4800 ? steady : changed;
    largest = std::max(largest, std::fabs(l[i] - l[i - 1]));
  }
  EXPECT_LT(changed, 2.1f * steady);  // +6 dB doubles the slope, no click
}

// After a single impulse this 100 Hz cut decays by a factor of about e^-2π, or 0.0019, in each
// block of 480 frames. It drops below the threshold after several blocks, so 100 is just a bound
// on the loop.
TEST(ParametricEq, TinyStatesAreFlushedBetweenBlocks) {
  EqBandFilter f;
  f.design(band("LowCut", 100, 0, 0.7071, 6), 48000);
  std::vector<float> l(480, 0.0f), r(480, 0.0f);
  l[0] = r[0] = 1.0f;
  bool flushed = false;
  for (int b = 0; b < 100 && !flushed; ++b) {
    f.process(l.data(), r.data(), 480);
    // Must be read before the buffers are cleared for the next block. The non-zero condition makes
    // sure the tail was still alive, so that the exact zeros that follow come from the flush and
    // not from a tail that had already ended.
    const bool tiny = std::fabs(l.back()) < 0.5e-20f && l.back() != 0.0f;
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    if (!tiny) continue;
    f.process(l.data(), r.data(), 480);
    for (float v : l) ASSERT_EQ(v, 0.0f);
    flushed = true;
  }
  EXPECT_TRUE(flushed);
}

}  // namespace
}  // namespace brv::dsp
