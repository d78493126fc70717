// The automation step every 20 ms: one Auto Director tick over 32 rows and
// one ducking tick over 32 rules (each ramping, so every target's gain is
// set), against their floor in the same run: 64 bare meter reads of the
// audio engine and 32 automation-gain writes. Medians of 2000 rounds;
// "ratio": target at most 3 ("ad_us" and "duck_us" are the two ticks alone).
// Run by hand: ./build/bench/control_automation_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>
#include <vector>

#include "app/store.h"
#include "audio/engine/mixer.h"
#include "bench_main.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/ducking/ducker.h"
#include "engine/mix/audio_types.h"

namespace {

using namespace brv;
using namespace brv::automation;

constexpr int kRows = 32;

std::string key(const char* kind, int i) { return std::string(kind) + std::to_string(i); }

void addInputs() {
  Store& store = Store::get();
  store.production = ProductionState();
  for (const char* kind : {"mic", "cam", "music"})
    for (int i = 0; i < kRows; ++i) {
      InputState input;
      input.key = key(kind, i);
      input.title = input.key;
      store.production.inputs.push_back(input);
    }
  store.renumber();
  store.production.active = key("cam", 0);
}

void BM_AutomationStep(benchmark::State& state) {
  addInputs();
  audio::Mixer mixer;
  attach(nullptr, &mixer);
  for (int i = 0; i < kRows; ++i) {
    auto m = mixer.meters(key("mic", i));
    m->preL = i % 2 ? 0.2f : 0.0f;  // half the microphones speak
    m->preR = 0.01f;
  }
  AutoDirector& ad = AutoDirector::instance();
  ad.setManualTicks(true);
  ad.setSwitch({[](const std::string&) {}, [](const std::string&, double, const std::string&) {},
                [] { return false; }});
  for (int i = 0; i < kRows; ++i) ad.config.rows.push_back(AdRow{key("mic", i), key("cam", i)});
  ad.config.wideOnMultiple = false;
  ad.setActive(true);
  Ducker& ducker = Ducker::instance();
  ducker.setManualTicks(true);
  for (int i = 0; i < kRows; ++i) {
    DuckRule rule;
    rule.id = key("rule", i);
    rule.triggers = {key("mic", (i + 1) % kRows)};
    rule.targets = {key("music", i)};
    rule.depth = -60;
    rule.attack = 100000;  // a slow ramp: every target's gain changes on every tick
    rule.threshold = -90;
    ducker.rules.push_back(rule);
  }
  ducker.setActive(true);
  double now = 0;
  setClockForTests([&now] { return now; });

  std::vector<std::string> meterKeys, gainKeys;
  for (int i = 0; i < kRows; ++i) {
    meterKeys.push_back(key("mic", i));
    meterKeys.push_back(key("mic", (i + 1) % kRows));
    gainKeys.push_back(key("music", i));
  }
  double tickUs = 0, floorUs = 0;
  float sink = 0;
  for (auto _ : state) {
    tickUs = 1000 * bench::medianMs(2000, [&](int round) {
      now += 20;
      if (round % 400 == 0) ducker.states.clear();  // restart the ramps
      ad.tick();
      ducker.tick();
    });
    floorUs = 1000 * bench::medianMs(2000, [&](int round) {
      for (const std::string& k : meterKeys) {
        const auto m = mixer.meters(k);
        sink += std::max(m->preL.load(), m->preR.load());
      }
      for (const std::string& k : gainKeys) mixer.setAutomationGain(k, 0.5f + 0.0001f * (round % 100));
    });
  }
  const double adUs = 1000 * bench::medianMs(2000, [&](int) { now += 20; ad.tick(); });
  const double duckUs = 1000 * bench::medianMs(2000, [&](int round) {
    now += 20;
    if (round % 400 == 0) ducker.states.clear();
    ducker.tick();
  });
  state.counters["ad_us"] = adUs;
  state.counters["duck_us"] = duckUs;
  benchmark::DoNotOptimize(sink);
  state.counters["tick_us"] = tickUs;
  state.counters["floor_us"] = floorUs;
  state.counters["ratio"] = tickUs / floorUs;
  state.counters["switches"] = ad.switches;
  attach(nullptr, nullptr);
}
BENCHMARK(BM_AutomationStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QApplication>(argc, argv);
}
