// The loudness meter against libebur128 on the same generated samples: the
// broadcast loudness test signals (sine programmes, 5-channel, short-term
// and momentary bursts, loudness range steps) and seeded pink noise.
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/loudness/loudness_meter.h"
#include "test_support.h"

namespace brv::loud {
namespace {

constexpr double kRate = 48000;
constexpr double kOff = -std::numeric_limits<double>::infinity();

// A programme built from segments; every channel carries its own gain.
struct Signal {
  int channels = 2;
  std::vector<float> s;

  // A 1 kHz sine of `seconds` with per-channel peak levels in dBFS (or
  // silence where the level is -inf); the phase runs on across segments.
  void tone(double seconds, std::vector<double> levels) {
    const auto frames = static_cast<std::size_t>(std::llround(kRate * seconds));
    const std::size_t start = s.size() / static_cast<std::size_t>(channels);
    s.resize(s.size() + frames * static_cast<std::size_t>(channels));
    std::vector<double> gain(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
      const double l = levels[static_cast<std::size_t>(c) % levels.size()];
      gain[static_cast<std::size_t>(c)] = std::isfinite(l) ? std::pow(10.0, l / 20.0) : 0.0;
    }
    float* out = s.data() + start * static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
      const double v = std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(start + f) / kRate);
      for (const double g : gain) *out++ = static_cast<float>(v * g);
    }
  }
  void tone(double seconds, double level) { tone(seconds, std::vector<double>{level}); }
  void silence(double seconds) { tone(seconds, kOff); }
};

struct Result {
  double integrated, range, maxM, maxS, truePeak;
};

Result ours(const Signal& sig, ChannelLayout layout = ChannelLayout::Surround) {
  Meter m(sig.channels, kRate, layout);
  m.process(sig.s.data(), sig.s.size() / static_cast<std::size_t>(sig.channels));
  const Readings& r = m.readings();
  return {r.integrated, r.range, r.maxMomentary, r.maxShortTerm, r.truePeakMax};
}

Result oracle(const Signal& sig, bool film51 = false) {
  ebur128_state* st = ebur128_init(static_cast<unsigned>(sig.channels), static_cast<unsigned long>(kRate),
                                   EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (sig.channels == 5) {
    ebur128_set_channel(st, 3, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(st, 4, EBUR128_RIGHT_SURROUND);
  }
  if (film51) {
    ebur128_set_channel(st, 3, EBUR128_UNUSED);
    ebur128_set_channel(st, 4, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(st, 5, EBUR128_RIGHT_SURROUND);
  }
  Result r{kOff, 0, kOff, kOff, kOff};
  const std::size_t frames = sig.s.size() / static_cast<std::size_t>(sig.channels);
  // Fed in 100 ms steps so its momentary and short-term windows line up
  // with the meter's blocks.
  for (std::size_t f = 0, n = 0; f + 4800 <= frames; f += 4800, ++n) {
    ebur128_add_frames_float(st, sig.s.data() + f * static_cast<std::size_t>(sig.channels), 4800);
    double v = kOff;
    if (n >= 3 && ebur128_loudness_momentary(st, &v) == EBUR128_SUCCESS) r.maxM = std::max(r.maxM, v);
    if (n >= 29 && ebur128_loudness_shortterm(st, &v) == EBUR128_SUCCESS) r.maxS = std::max(r.maxS, v);
  }
  ebur128_loudness_global(st, &r.integrated);
  ebur128_loudness_range(st, &r.range);
  for (int c = 0; c < sig.channels; ++c) {
    double tp = 0;
    ebur128_true_peak(st, static_cast<unsigned>(c), &tp);
    if (tp > 0) r.truePeak = std::max(r.truePeak, 20.0 * std::log10(tp));
  }
  ebur128_destroy(&st);
  return r;
}

void expectAgree(const std::string& name, const Result& a, const Result& o) {
  SCOPED_TRACE(name);
  EXPECT_NEAR(a.integrated, o.integrated, 0.1);
  EXPECT_NEAR(a.maxM, o.maxM, 0.1);
  EXPECT_NEAR(a.maxS, o.maxS, 0.1);
  EXPECT_NEAR(a.range, o.range, 1.0);
  EXPECT_LE(a.truePeak - o.truePeak, 0.2);
  EXPECT_GE(a.truePeak - o.truePeak, -0.4);
  std::printf("%-10s I %.2f/%.2f  LRA %.2f/%.2f  M %.2f/%.2f  S %.2f/%.2f  TP %.2f/%.2f\n", name.c_str(),
              a.integrated, o.integrated, a.range, o.range, a.maxM, o.maxM, a.maxS, o.maxS, a.truePeak,
              o.truePeak);
}

// Cases [from, to) of the sine programmes, so each test stays short.
void runSineCases(std::size_t from, std::size_t to) {
  const double ni = std::nan("");
  struct Case { std::string name; Signal sig; double nominalI, nominalMaxS, nominalMaxM; };
  std::vector<Case> cases;
  Signal c1; c1.tone(20, -23);
  cases.push_back({"case1", c1, -23, ni, ni});
  Signal c2; c2.tone(20, -33);
  cases.push_back({"case2", c2, -33, ni, ni});
  Signal c3; c3.tone(10, -36); c3.tone(60, -23); c3.tone(10, -36);
  cases.push_back({"case3", c3, -23, ni, ni});
  Signal c4; c4.tone(10, -72); c4.tone(10, -36); c4.tone(60, -23); c4.tone(10, -36); c4.tone(10, -72);
  cases.push_back({"case4", c4, -23, ni, ni});
  Signal c5; c5.tone(20, -26); c5.tone(20.1, -20); c5.tone(20, -26);
  cases.push_back({"case5", c5, -23, ni, ni});
  Signal c6; c6.channels = 5; c6.tone(20, {-28, -28, -24, -30, -30});
  cases.push_back({"case6", c6, -23, ni, ni});
  // Short-term stays at -23 while the level alternates within 3 s.
  Signal c9;
  for (int i = 0; i < 5; ++i) { c9.tone(1.34, -20); c9.tone(1.66, -30); }
  cases.push_back({"case9", c9, ni, -23, ni});
  // 3 s bursts at growing offsets: the short-term maximum finds each one.
  Signal c10;
  for (int i = 0; i < 10; ++i) { c10.silence(0.5 + 0.1 * i); c10.tone(3, -23); }
  c10.silence(3);
  cases.push_back({"case10", c10, ni, -23, ni});
  // Steps of 3 s from -38 to -19 dBFS with silence between.
  Signal c11;
  for (int l = -38; l <= -19; ++l) { c11.silence(1.0 + 0.1 * (l + 38) / 2); c11.tone(3, l); }
  c11.silence(3);
  cases.push_back({"case11", c11, ni, -19, ni});
  // 400 ms bursts at growing offsets: the momentary maximum finds each one.
  Signal c12;
  for (int i = 0; i < 10; ++i) { c12.silence(1.0 + 0.1 * i); c12.tone(0.4, -23); }
  c12.silence(3);
  cases.push_back({"case12", c12, ni, ni, -23});

  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Result a = ours(c.sig);
    expectAgree(c.name, a, oracle(c.sig));
    if (!std::isnan(c.nominalI)) {
      EXPECT_NEAR(a.integrated, c.nominalI, 0.1) << c.name;
    }
    if (!std::isnan(c.nominalMaxS)) {
      EXPECT_NEAR(a.maxS, c.nominalMaxS, 0.1) << c.name;
    }
    if (!std::isnan(c.nominalMaxM)) {
      EXPECT_NEAR(a.maxM, c.nominalMaxM, 0.1) << c.name;
    }
  }
}

TEST(LoudnessOracle, SteadyAndSteppedSinesAgreeAndReadTheirNominalLoudness) { runSineCases(0, 6); }
TEST(LoudnessOracle, BurstsAgreeAndReadTheirNominalMaxima) { runSineCases(6, 10); }

TEST(LoudnessOracle, LoudnessRangeSteps) {
  struct Case { std::string name; std::vector<std::pair<double, double>> segments; double lra; } cases[] = {
      {"lra1", {{20, -20}, {20, -30}}, 10},
      {"lra2", {{20, -20}, {20, -15}}, 5},
      {"lra3", {{20, -40}, {20, -20}}, 20},
      {"lra4", {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 15},
  };
  for (const Case& c : cases) {
    Signal sig;
    for (auto [sec, level] : c.segments) sig.tone(sec, level);
    const Result a = ours(sig);
    expectAgree(c.name, a, oracle(sig));
    EXPECT_NEAR(a.range, c.lra, 1.0) << c.name;
  }
}

TEST(LoudnessOracle, SeededPinkNoiseAndA51Layout) {
  // One minute of pink noise (a sum of first-order filtered white noise).
  Signal sig;
  std::mt19937 rng(87);
  std::normal_distribution<double> white(0.0, 1.0);
  const std::size_t frames = 60 * 48000;
  sig.s.resize(frames * 2);
  for (int c = 0; c < 2; ++c) {
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      const double w = white(rng);
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856;
      b4 = 0.55000 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.0168980;
      const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
      b6 = w * 0.115926;
      sig.s[f * 2 + static_cast<std::size_t>(c)] = static_cast<float>(pink * 0.02);
    }
  }
  expectAgree("pink", ours(sig), oracle(sig));

  // L R C LFE Ls Rs: the low-frequency channel is left out.
  Signal film;
  film.channels = 6;
  film.tone(10, {-28, -28, -24, -10, -30, -30});
  const Result a = ours(film, ChannelLayout::Film51);
  expectAgree("film51", a, oracle(film, true));
  EXPECT_NEAR(a.integrated, -23.0, 0.1);
}

// A reset restarts the measurement while the sound goes on: a steady tone
// reads the same true peak and integrated loudness after a reset, wherever
// in the tone's period and in the meter's block the reset falls.
TEST(LoudnessOracle, AResetDuringASteadyToneKeepsItsTruePeak) {
  Signal sig;
  sig.tone(3, -18);
  const Result reference = oracle(sig);
  const std::size_t frames = sig.s.size() / 2;
  double worst = kOff;
  for (std::size_t phase = 0; phase < 50; ++phase) {
    // 97 samples apart: every sample position of the 48-sample period, and
    // spread over the 100 ms block.
    const std::size_t at = 24000 + phase * 97;
    Meter m(2, kRate);
    m.process(sig.s.data(), at);
    m.reset();
    m.process(sig.s.data() + at * 2, frames - at);
    const Readings& r = m.readings();
    worst = std::max(worst, r.truePeakMax);
    EXPECT_NEAR(r.truePeakMax, reference.truePeak, 0.1) << "reset after " << at << " samples";
    EXPECT_NEAR(r.integrated, reference.integrated, 0.1) << "reset after " << at << " samples";
  }
  std::printf("true peak after a reset: worst %.2f dBTP, reference %.2f dBTP\n", worst,
              reference.truePeak);
}

}  // namespace
}  // namespace brv::loud
