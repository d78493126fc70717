/*
 * Checks the compressor, the gate and the automatic gain control against levels and times worked
 * out by hand. The static curve is tested on its own, without any sound. The rest feeds steady
 * levels, tones or single samples through a processor and then reads its gain or envelope, which
 * lasts from call to call. Settings go in before the sound, and the number of samples fed decides
 * how far the gain has moved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/dsp/agc.h"
#include "audio/dsp/compressor.h"
#include "audio/dsp/gate.h"
#include "dsp_signals.h"

namespace brv::dsp {
namespace {

// Fields not set here keep the defaults of CompressorSettings, so a test changes just what it is
// about. A knee of 0 is a hard knee.
CompressorSettings comp(double threshold, double ratio, double knee = 0) {
  CompressorSettings s;
  s.enabled = true;
  s.threshold = threshold;
  s.ratio = ratio;
  s.knee = knee;
  return s;
}

// Feeds a constant level on both channels, `frames` samples in blocks.
void feedLevel(Compressor& c, float level, int frames, CompressorMeter* meter = nullptr) {
  std::vector<float> l(480), r(480);
  for (int done = 0; done < frames; done += 480) {
    const int n = std::min(480, frames - done);
    // The buffers are refilled for each block because process() writes its output into them.
    std::fill(l.begin(), l.end(), level);
    std::fill(r.begin(), r.end(), level);
    c.process(l.data(), r.data(), n, meter);
  }
}

TEST(Compressor, StaticCurveWithSoftKnee) {
  const CompressorSettings s = comp(-20, 4, 6);
  EXPECT_DOUBLE_EQ(Compressor::curve(s, -23).curveDb, -23);
  // The knee runs from -23 to -17. At the threshold the curve lies 0.75 * 3 * 3 / (2 * 6) = 0.5625
  // dB below the input. Above the knee, -8 is 12 dB over and comes out 3 dB over.
  EXPECT_DOUBLE_EQ(Compressor::curve(s, -20).curveDb, -20.5625);
  EXPECT_DOUBLE_EQ(Compressor::curve(s, -17).curveDb, -19.25);
  EXPECT_DOUBLE_EQ(Compressor::curve(s, -8).curveDb, -17);
  // Hard knee: the straight part starts at the threshold.
  EXPECT_DOUBLE_EQ(Compressor::curve(comp(-20, 4), -21).curveDb, -21);
  EXPECT_DOUBLE_EQ(Compressor::curve(comp(-20, 4), -16).curveDb, -19);
}

TEST(Compressor, MakeupRangeAndRatioLimits) {
  CompressorSettings s = comp(-20, 4);
  s.autoMakeup = true;
  // The automatic makeup is half the reduction at 0 dB: 20 * (1 - 1/4) = 15, so 7.5. The output at
  // 0 dB is then -15 + 7.5 = -7.5.
  EXPECT_DOUBLE_EQ(Compressor::autoMakeup(s), 7.5);
  const auto p = Compressor::curve(s, 0);
  EXPECT_DOUBLE_EQ(p.makeupDb, 7.5);
  EXPECT_DOUBLE_EQ(p.reductionDb, 15);
  EXPECT_DOUBLE_EQ(p.outputDb, -7.5);
  EXPECT_DOUBLE_EQ(Compressor::autoMakeup(comp(10, 4)), 0);  // never negative

  // A ratio of 1 or less means no compression at all, even for a level 40 dB over the threshold.
  for (double ratio : {1.0, 0.5, -3.0}) {
    CompressorSettings r = comp(-40, ratio, 10);
    r.autoMakeup = true;
    EXPECT_EQ(Compressor::autoMakeup(r), 0);
    EXPECT_EQ(Compressor::curve(r, 0).reductionDb, 0);
    Compressor c;
    c.configure(r);
    feedLevel(c, 1.0f, 4800);
    EXPECT_EQ(c.envelopeDb(), 0);
  }

  // Without the range the reduction at 0 dB would be 60 * (1 - 1/20) = 57 dB. The envelope closes
  // in on the limit of 6 from below and must not pass it.
  CompressorSettings ranged = comp(-60, 20);
  ranged.range = 6;
  EXPECT_DOUBLE_EQ(Compressor::curve(ranged, 0).reductionDb, 6);
  Compressor c;
  c.configure(ranged);
  CompressorMeter meter;
  feedLevel(c, 1.0f, 48000, &meter);
  EXPECT_NEAR(c.envelopeDb(), 6, 1e-6);
  EXPECT_LE(c.envelopeDb(), 6);
  EXPECT_NEAR(meter.reductionDb.load(), 6, 1e-4);
  EXPECT_NEAR(meter.outputDb.load(), -6, 1e-3);
  EXPECT_NEAR(meter.inputDb.load(), 0, 1e-6);
}

// The position at which a unit impulse leaves a compressor that never
// reduces the gain.
int impulseLag(double lookaheadMs) {
  // With a ratio of 1 the gain stays at 1, so the impulse comes out unchanged and its position is
  // the delay. The result is -1 if its value changed on either side or it never came out.
  CompressorSettings s = comp(0, 1);
  s.lookahead = lookaheadMs;
  Compressor c;
  c.configure(s);
  std::vector<float> l(2400, 0.0f), r(2400, 0.0f);
  l[0] = r[0] = 1.0f;
  c.process(l.data(), r.data(), 2400, nullptr);
  for (int i = 0; i < 2400; ++i)
    if (l[i] != 0) return l[i] == 1.0f && r[i] == 1.0f ? i : -1;
  return -1;
}

// 1 ms gives 48 + 1 samples. Zero, negative and NaN values skip the delay, its extra sample
// included, and anything above 20 ms acts as 20 ms.
TEST(Compressor, LookaheadDelaysBySamplesPlusOne) {
  EXPECT_EQ(impulseLag(0), 0);
  EXPECT_EQ(impulseLag(-5), 0);
  EXPECT_EQ(impulseLag(std::nan("")), 0);
  EXPECT_EQ(impulseLag(1), 49);
  EXPECT_EQ(impulseLag(20), 961);
  EXPECT_EQ(impulseLag(35), 961);
}

TEST(Compressor, MixZeroIsTransparentMakeupOnWetOnly) {
  CompressorSettings s = comp(-40, 10);
  s.makeup = 12;
  s.mix = 0;
  Compressor c;
  c.configure(s);
  auto l = dsptest::sine(440, 0.9, 4800), r = dsptest::noise(0.9, 4800, 3);
  const auto l0 = l, r0 = r;
  c.process(l.data(), r.data(), 4800, nullptr);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  EXPECT_GT(c.envelopeDb(), 10);  // it did compress, on the wet part only

  // Half wet with no reduction: half the sound gets the makeup.
  CompressorSettings h = comp(0, 1);
  // 6.0206 dB doubles the level, so an input of 0.5 gives 0.25 dry plus 0.25 * 2 wet, 0.75 in all.
  h.makeup = 6.0206;
  h.mix = 50;
  Compressor half;
  half.configure(h);
  std::vector<float> one(1, 0.5f), two(1, 0.5f);
  half.process(one.data(), two.data(), 1, nullptr);
  EXPECT_NEAR(one[0], 0.25 + 0.25 * 2.0, 1e-4);
}

TEST(Compressor, StylesShapeTheBallistics) {
  // Opto releases a deep reduction more slowly than Classic.
  double envelope[2];
  const char* release[] = {"Classic", "Opto"};
  for (int i = 0; i < 2; ++i) {
    CompressorSettings s = comp(-40, 10);
    s.style = release[i];
    Compressor c;
    c.configure(s);
    feedLevel(c, 1.0f, 9600);
    // The settled reduction is 40 * (1 - 1/10) = 36 dB, so both styles start their release from
    // the same depth.
    EXPECT_NEAR(c.envelopeDb(), 36, 0.1);
    feedLevel(c, 0.0f, 4800);
    envelope[i] = c.envelopeDb();
  }
  EXPECT_GT(envelope[1], envelope[0] + 3);

  // Punch needs 1.5 times as long as Clean to reach the same reduction.
  CompressorSettings clean = comp(-40, 10), punch = clean;
  punch.style = "Punch";
  clean.attack = punch.attack = 5;
  Compressor a, b;
  a.configure(clean);
  b.configure(punch);
  feedLevel(a, 1.0f, 480);
  feedLevel(b, 1.0f, 720);
  EXPECT_NEAR(a.envelopeDb(), b.envelopeDb(), 1e-6);
  // Below the settled 36 dB both are still on their way, without which equal envelopes would say
  // nothing about speed.
  EXPECT_LT(a.envelopeDb(), 35);
}

TEST(Compressor, StateSurvivesConfigureAndDisabling) {
  CompressorSettings s = comp(-40, 10);
  s.style = "Vocal";
  Compressor c;
  c.configure(s);
  feedLevel(c, 0.5f, 4800);
  const double before = c.envelopeDb();
  ASSERT_GT(before, 20);
  s.threshold = -10;
  s.attack = 50;
  // New settings leave the envelope where it is, so a change during playback does not make the
  // gain jump.
  c.configure(s);
  EXPECT_EQ(c.envelopeDb(), before);

  s.enabled = false;
  c.configure(s);
  CompressorMeter meter;
  // Set to 12 so that the zero below must come from the disabled compressor, which clears the
  // reduction but adds nothing to the history.
  meter.reductionDb = 12;
  std::vector<float> l(480, 0.7f), r(480, 0.7f);
  c.process(l.data(), r.data(), 480, &meter);
  EXPECT_EQ(meter.reductionDb.load(), 0);
  EXPECT_EQ(meter.historyIndex.load(), 0);
  EXPECT_EQ(l, std::vector<float>(480, 0.7f));
  EXPECT_EQ(c.envelopeDb(), before);
}

// The history gains one entry per process() call. After 400 calls the index is back at 0, and the
// 401st puts it at 1.
TEST(Compressor, MeterKeepsAHistoryRing) {
  Compressor c;
  c.configure(comp(-20, 4));
  CompressorMeter meter;
  for (int i = 0; i < 401; ++i) feedLevel(c, 0.1f, 480, &meter);
  EXPECT_EQ(meter.historyIndex.load(), 1);
  EXPECT_NEAR(meter.inputHistory[1].load(), -20, 1e-4);
  // An empty block still adds an entry: silence at -180 dB and no reduction. With 0 frames the
  // null buffers are not read.
  c.process(nullptr, nullptr, 0, &meter);
  EXPECT_EQ(meter.historyIndex.load(), 2);
  EXPECT_EQ(meter.inputHistory[2].load(), -180);
  EXPECT_EQ(meter.outputHistory[2].load(), -180);
  EXPECT_EQ(meter.reductionHistory[2].load(), 0);
}

GateSettings gateSettings(double threshold, double range, double hold) {
  GateSettings g;
  g.enabled = true;
  g.threshold = threshold;
  g.range = range;
  g.hold = hold;
  g.attack = 0;
  g.release = 10;
  return g;
}

// One sample at the threshold opens the gate; 50 ms of hold are then 2,400 quiet samples at full
// gain.
TEST(Gate, HoldsThenClosesAtTheReleaseRate) {
  Gate gate;
  gate.settings = gateSettings(0, 40, 50);
  std::atomic<float> out{-1};
  float l = 1.0f, r = 1.0f;
  gate.process(&l, &r, 1, &out);
  EXPECT_EQ(out.load(), 1.0f);
  int open = 0;
  // One sample per call, so the sample on which the gain first drops can be counted.
  for (int i = 0; i < 3000; ++i) {
    float a = 0.001f, b = 0.001f;
    gate.process(&a, &b, 1, &out);
    if (gate.gain() < 1 - 1e-9) break;
    EXPECT_FLOAT_EQ(a, 0.001f);
    ++open;
  }
  EXPECT_EQ(open, 2400);
  const double kr = std::exp(-1.0 / (10 * 48));
  for (int i = 0; i < 480; ++i) {
    float a = 0.001f, b = 0.001f;
    gate.process(&a, &b, 1, nullptr);
  }
  // The floor is 0.01, 40 dB down. The sample that ended the loop above took the first release
  // step, so 480 more make 481.
  EXPECT_NEAR(gate.gain(), 0.01 + 0.99 * std::pow(kr, 481), 1e-6);
}

TEST(Gate, AttackFloorRangeZeroAndDisabled) {
  Gate gate;
  gate.settings = gateSettings(-20, 40, 0);
  // A second of silence brings the gain down to its floor, from where one loud sample shows a
  // single attack step.
  std::vector<float> quiet(48000, 0.0f), q2 = quiet;
  gate.process(quiet.data(), q2.data(), 48000, nullptr);
  const double floor = gate.gain();
  ASSERT_NEAR(floor, 0.01, 1e-6);
  float l = 1.0f, r = 1.0f;
  gate.process(&l, &r, 1, nullptr);
  const double ka = std::exp(-1.0 / (0.05 * 48));  // attack 0 acts as 0.05 ms
  EXPECT_NEAR(gate.gain(), ka * floor + (1 - ka), 1e-9);

  Gate open;
  // With a range of 0 the closed gate has a gain of 1, so a tone below the threshold passes bit
  // for bit.
  open.settings = gateSettings(-20, 0, 0);
  auto a = dsptest::sine(100, 0.01, 9600), b = a;
  const auto a0 = a;
  open.process(a.data(), b.data(), 9600, nullptr);
  EXPECT_EQ(a, a0);

  std::atomic<float> meter{0.25f};
  gate.settings.enabled = false;
  auto c = a0, d = a0;
  gate.process(c.data(), d.data(), 9600, &meter);
  EXPECT_EQ(c, a0);
  EXPECT_EQ(meter.load(), 0.25f);
}

// The AGC's gain after `seconds` of a steady tone of the given RMS.
double agcGainAfter(double rmsLevel, double seconds) {
  Agc agc;
  const int total = int(seconds * 48000);
  for (int at = 0; at < total; at += 480) {
    // A sine's peak is its RMS times the square root of 2, and `at` keeps the phase running across
    // blocks.
    auto l = dsptest::sine(997, rmsLevel * std::sqrt(2.0), 480, at), r = l;
    agc.process(l.data(), r.data(), 480);
  }
  return agc.gain();
}

TEST(Agc, LimitsAndSilence) {
  const double up = agcGainAfter(0.01, 20);
  // The limits are +15 dB and -10 dB as float values. The gain aims at an RMS of 0.1: a level of
  // 0.01 would need 20 dB and 0.7071 about -17, so both end near a limit.
  EXPECT_LE(up, 5.6234130859375);
  EXPECT_GT(20 * std::log10(up), 14.5);
  const double down = agcGainAfter(0.7071, 20);
  EXPECT_GE(down, 0.3162277638912201);
  EXPECT_LT(20 * std::log10(down), -9.5);
  EXPECT_NEAR(agcGainAfter(0.1, 20), 1.0, 0.01);
  // Below 1e-4 RMS the gain holds still.
  EXPECT_EQ(agcGainAfter(0.00005, 5), 1.0);
  EXPECT_EQ(agcGainAfter(0, 5), 1.0);
}

}  // namespace
}  // namespace brv::dsp
