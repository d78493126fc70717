// Cost of one mixer block with 64 stereo inputs (default strip settings,
// rings kept full) sent to the master and buses A to G. Reported as the share
// of one core over the 10 ms block period ("share_of_10ms", target below
// 0.10) and, in the same run, as the ratio to a plain loop that sums the
// same 64 × 8 stereo buffers ("ratio_to_plain_sum").
// Run by hand: ./build/bench/audio_mixer_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/device/audio_device_out.h"
#include "audio/engine/mixer.h"
#include "bench_main.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"

namespace {

constexpr int kStrips = 64;
constexpr int kBlock = 480;

struct Setup {
  Setup() {
    brv::setAudioBackend(brv::AudioBackend::NullManual);
    frames.assign(2 * kBlock, 0.25f);
    auto c = std::make_shared<brv::MixConfig>();
    c->version = 1;
    c->master.active = true;
    c->master.meters = mixer.meters("master");
    for (int b = 0; b < 7; ++b) {
      auto& bus = c->buses[static_cast<std::size_t>(b)];
      bus.active = true;
      bus.meters = mixer.meters(std::string("Bus") + char('A' + b));
    }
    for (int i = 0; i < kStrips; ++i) {
      brv::StripConfig s;
      s.key = "in" + std::to_string(i);
      s.ring = std::make_shared<brv::AudioRing>(2, 48000);
      s.meters = mixer.meters(s.key);
      s.settings.buses = {true, true, true, true, true, true, true, true};
      c->strips.push_back(s);
    }
    config = c;
    mixer.setConfig(c);
  }
  void fill() {
    for (const auto& s : config->strips) s.ring->write(frames.data(), kBlock);
  }
  brv::audio::Mixer mixer;
  std::shared_ptr<const brv::MixConfig> config;
  std::vector<float> frames;
};

// The same additions without the mixer: 64 inputs into 8 stereo sums.
double plainSumSeconds(int blocks) {
  std::vector<float> in(static_cast<std::size_t>(kStrips) * 2 * kBlock, 0.25f);
  std::vector<float> out(8 * 2 * kBlock);
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < blocks; ++n) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int s = 0; s < kStrips; ++s)
      for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 2 * kBlock; ++i)
          out[static_cast<std::size_t>(b * 2 * kBlock + i)] +=
              in[static_cast<std::size_t>(s * 2 * kBlock + i)];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MixBlock64StripsEightBuses(benchmark::State& state) {
  Setup setup;
  setup.fill();
  setup.mixer.runBlock();  // takes the configuration, allocates the strip states
  std::int64_t blocks = 0;
  double mixSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.fill();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    setup.mixer.mixBlock(*setup.config);
    mixSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++blocks;
  }
  const double perBlock = mixSeconds / static_cast<double>(blocks);
  const double plain = plainSumSeconds(200) / 200;
  state.counters["us_per_block"] = perBlock * 1e6;
  state.counters["share_of_10ms"] = perBlock / 0.010;
  state.counters["plain_sum_us"] = plain * 1e6;
  state.counters["ratio_to_plain_sum"] = perBlock / plain;
}
BENCHMARK(BM_MixBlock64StripsEightBuses)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv, 2.0); }
