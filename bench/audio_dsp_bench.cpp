// Cost of the sound processors per 480-frame stereo block, each on its own and
// as a full strip chain (8-band equaliser, gate, compressor with 5 ms
// lookahead, AGC, active denoiser). Reported as microseconds per block
// ("us_per_block") and as the share of the 10 ms block period
// ("share_of_10ms_block"; the target for the chain is below 0.02).
// Run by hand: ./build/bench/audio_dsp_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "audio/dsp/agc.h"
#include "audio/dsp/analyzer.h"
#include "audio/dsp/compressor.h"
#include "audio/dsp/delay_line.h"
#include "audio/dsp/denoiser.h"
#include "audio/dsp/gate.h"
#include "audio/dsp/output_delay.h"
#include "audio/dsp/parametric_eq.h"

namespace {

constexpr int kBlock = 480;

// A block of speech-like test sound: a tone over noise, different per side.
struct Block {
  Block() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int i = 0; i < kBlock; ++i) {
      const float tone = 0.3f * std::sin(2 * std::numbers::pi_v<float> * 440 * i / 48000);
      inLeft[i] = tone + noise(rng);
      inRight[i] = 0.8f * tone + noise(rng);
    }
  }
  // Fresh input every time, so repeated processing cannot run away.
  void refill() {
    std::copy(std::begin(inLeft), std::end(inLeft), left);
    std::copy(std::begin(inRight), std::end(inRight), right);
  }
  float inLeft[kBlock], inRight[kBlock], left[kBlock], right[kBlock];
};

brv::EqSettings eightBands() {
  brv::EqSettings s;
  s.enabled = true;
  s.outputGain = -1;
  const char* types[] = {"LowCut", "LowShelf", "Bell", "Bell", "Bell", "Notch", "HighShelf", "HighCut"};
  const double freqs[] = {80, 200, 500, 1200, 3000, 6000, 9000, 16000};
  for (int i = 0; i < 8; ++i) {
    brv::EqBand b;
    b.type = types[i];
    b.freq = freqs[i];
    b.gain = i % 2 ? 3 : -4;
    b.q = 1;
    b.slope = 24;
    s.bands.push_back(b);
  }
  return s;
}

brv::CompressorSettings compressorSettings() {
  brv::CompressorSettings s;
  s.enabled = true;
  s.threshold = -24;
  s.ratio = 4;
  s.lookahead = 5;
  s.autoMakeup = true;
  s.mix = 80;
  s.style = "Vocal";
  return s;
}

brv::GateSettings gateSettings() {
  brv::GateSettings g;
  g.enabled = true;
  g.threshold = -50;
  return g;
}

// Times `step` over the benchmark's iterations and reports the block share.
template <typename Step>
void runBlocks(benchmark::State& state, Step step) {
  Block block;
  double totalUs = 0;
  for (auto _ : state) {
    block.refill();
    const auto start = std::chrono::steady_clock::now();
    step(block.left, block.right);
    totalUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(block.left[kBlock - 1]);
  }
  const double perBlock = totalUs / static_cast<double>(state.iterations());
  state.counters["us_per_block"] = perBlock;
  state.counters["share_of_10ms_block"] = perBlock / 10000.0;
}

void BM_Equaliser8Bands(benchmark::State& state) {
  brv::dsp::ParametricEq eq;
  eq.configure(eightBands());
  runBlocks(state, [&](float* l, float* r) { eq.process(l, r, kBlock); });
}
BENCHMARK(BM_Equaliser8Bands);

void BM_Gate(benchmark::State& state) {
  brv::dsp::Gate gate;
  gate.settings = gateSettings();
  std::atomic<float> meter{0};
  runBlocks(state, [&](float* l, float* r) { gate.process(l, r, kBlock, &meter); });
}
BENCHMARK(BM_Gate);

void BM_Compressor5msLookahead(benchmark::State& state) {
  brv::dsp::Compressor comp;
  comp.configure(compressorSettings());
  brv::dsp::CompressorMeter meter;
  runBlocks(state, [&](float* l, float* r) { comp.process(l, r, kBlock, &meter); });
}
BENCHMARK(BM_Compressor5msLookahead);

void BM_Agc(benchmark::State& state) {
  brv::dsp::Agc agc;
  runBlocks(state, [&](float* l, float* r) { agc.process(l, r, kBlock); });
}
BENCHMARK(BM_Agc);

void BM_DenoiserActive(benchmark::State& state) {
  brv::dsp::Denoiser dn;
  runBlocks(state, [&](float* l, float* r) { dn.process(l, r, kBlock, 0.6, 0.3); });
}
BENCHMARK(BM_DenoiserActive);

void BM_DelayLine(benchmark::State& state) {
  brv::dsp::DelayLine d;
  d.setDelayMs(120);
  runBlocks(state, [&](float* l, float* r) { d.process(l, r, kBlock); });
}
BENCHMARK(BM_DelayLine);

void BM_OutputDelay(benchmark::State& state) {
  brv::dsp::OutputDelay d(96000, 480);
  runBlocks(state, [&](float* l, float* r) { d.process(l, r, kBlock, 4800); });
}
BENCHMARK(BM_OutputDelay);

void BM_AnalyzerPush(benchmark::State& state) {
  brv::dsp::Analyzer a;
  runBlocks(state, [&](float* l, float* r) { a.push(l, r, kBlock); });
}
BENCHMARK(BM_AnalyzerPush);

// The GUI side: one 4,096-point spectrum (per display refresh, not per block).
void BM_AnalyzerSpectrum(benchmark::State& state) {
  brv::dsp::Analyzer a;
  Block block;
  for (int i = 0; i < 9; ++i) a.push(block.inLeft, block.inRight, kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(a.spectrum());
}
BENCHMARK(BM_AnalyzerSpectrum)->Unit(benchmark::kMicrosecond);

void BM_StripChain(benchmark::State& state) {
  brv::dsp::ParametricEq eq;
  eq.configure(eightBands());
  brv::dsp::Gate gate;
  gate.settings = gateSettings();
  brv::dsp::Compressor comp;
  comp.configure(compressorSettings());
  brv::dsp::Agc agc;
  brv::dsp::Denoiser dn;
  brv::dsp::CompressorMeter meter;
  std::atomic<float> gateMeter{0};
  runBlocks(state, [&](float* l, float* r) {
    dn.process(l, r, kBlock, 0.6, 0.3);
    eq.process(l, r, kBlock);
    gate.process(l, r, kBlock, &gateMeter);
    comp.process(l, r, kBlock, &meter);
    agc.process(l, r, kBlock);
  });
}
BENCHMARK(BM_StripChain);

}  // namespace

BENCHMARK_MAIN();
