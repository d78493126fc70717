// Mixer-thread CPU time of one block with 64 stereo strips, each running
// the test gain plug-in through the VST3 host, against the same 64 strips
// without plug-ins, measured in the same run ("ratio_to_no_plugins",
// target at most 1.5). The plug-in bundle is the one the tests build.
// Run by hand: ./build/bench/vst3_host_bench
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "audio/device/audio_device_out.h"
#include "audio/engine/mixer.h"
#include "audio/vst3/vst_plugin.h"
#include "bench_main.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"

namespace {

// Builds two mixers with equal sets of strips, one set carrying a plug-in on each strip, and times
// them in turn on the benchmark's own thread. Each timed block first needs a block of input in
// every strip's ring; the mix then runs on the config the mixer was given.
constexpr int kStrips = 64;
constexpr int kBlock = 480;

// Walks up two directories from the running binary: /x/build/bench/prog gives
// /x/build/tests/vst3/BrivaneTestGain.vst3. If the link can't be read, the directory is empty and
// the path starts at /tests.
std::string gainBundle() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/'));      // build/bench
  dir = dir.substr(0, dir.rfind('/'));      // build
  return dir + "/tests/vst3/BrivaneTestGain.vst3";
}

// Counts only the calling thread's CPU time, so time spent preempted or blocked is left out, as is
// work done on other threads.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Strips {
  explicit Strips(bool withPlugins) {
    frames.assign(2 * kBlock, 0.25f);
    auto c = std::make_shared<brv::MixConfig>();
    c->version = 1;
    c->master.active = true;
    c->master.meters = mixer.meters("master");
    for (int i = 0; i < kStrips; ++i) {
      brv::StripConfig s;
      s.key = "in" + std::to_string(i);
      s.ring = std::make_shared<brv::AudioRing>(2, 48000);
      s.meters = mixer.meters(s.key);
      if (withPlugins) {
        brv::PluginSlot slot;
        slot.id = "g" + std::to_string(i);
        slot.path = gainBundle();
        std::string error;
        auto plugin = brv::vst::VstPlugin::create(s.key, slot, &error);
        if (!plugin) {
          // Leaves config null, so fill() and cpuPerBlock() must not be called once failed is set.
          failed = error;
          return;
        }
        plugin->setParameter(0, 0.5);
        s.plugins.push_back(plugin);
      }
      c->strips.push_back(s);
    }
    config = c;
    mixer.setConfig(c);
  }
  void fill() {
    for (const auto& s : config->strips) s.ring->write(frames.data(), kBlock);
  }
  // Mixer-thread CPU seconds per block over `blocks` blocks.
  double cpuPerBlock(int blocks) {
    double spent = 0;
    for (int n = 0; n < blocks; ++n) {
      // Refilled before the clock is read, so the ring writes stay out of the sum.
      fill();
      const double t0 = threadCpuSeconds();
      mixer.mixBlock(*config);
      spent += threadCpuSeconds() - t0;
    }
    return spent / blocks;
  }
  brv::audio::Mixer mixer;
  std::shared_ptr<const brv::MixConfig> config;
  std::vector<float> frames;
  std::string failed;
};

void BM_Mix64StripsWithGainPlugins(benchmark::State& state) {
  brv::setAudioBackend(brv::AudioBackend::NullManual);
  Strips plain(false);
  Strips hosted(true);
  if (!hosted.failed.empty()) {
    state.SkipWithError(("the gain plug-in did not load: " + hosted.failed).c_str());
    return;
  }
  // One untimed block each keeps first-block costs out of the figures.
  plain.fill();
  plain.mixer.runBlock();
  hosted.fill();
  hosted.mixer.runBlock();
  double plainCpu = 0;
  double hostedCpu = 0;
  int rounds = 0;
  for (auto _ : state) {
    // Short alternating runs let a drift in machine speed fall on both sides alike.
    plainCpu += plain.cpuPerBlock(20);
    hostedCpu += hosted.cpuPerBlock(20);
    ++rounds;
  }
  // The sums hold one per-block average per round: 0.0006 s over 3 rounds gives 200 us. The ratio
  // needs no division, since the rounds cancel.
  state.counters["no_plugins_us"] = plainCpu / rounds * 1e6;
  state.counters["gain_plugins_us"] = hostedCpu / rounds * 1e6;
  state.counters["ratio_to_no_plugins"] = hostedCpu / plainCpu;
}
BENCHMARK(BM_Mix64StripsWithGainPlugins)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv, 2.0); }
