// Cost of one frame's input checks (playback times, countdowns, levels) and
// status alerts for 100 playing inputs with four triggers each, reported as
// microseconds per frame and as a share of a 60 fps period (counter
// "pct_of_60fps_period"). The triggers are placed so that none fires: the
// figure is the steady cost every frame pays.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/playback/input_checks.h"
#include "engine/status/alerts.h"
#include "state/app_settings.h"

namespace {

constexpr int kInputs = 100;
constexpr int kFrames = 1000;

brv::InputTrigger trigger(const char* event, const char* value) {
  brv::InputTrigger t;
  t.trigger = event;
  t.function = "Cut";
  t.value = value;
  return t;
}

void BM_InputChecksAndAlerts(benchmark::State& state) {
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  for (int i = 0; i < kInputs; ++i) {
    brv::InputState in;
    in.key = "k" + std::to_string(i);
    in.type = "Video";
    in.state = "Running";
    in.duration = 3.6e6;
    in.gt = brv::TitleState();
    in.gt->countdown.duration = 3.6e6;
    in.gt->countdown.running = true;
    in.triggers = {trigger("OnPlaybackTime", "59:00"), trigger("OnPlaybackRemaining", "1"),
                   trigger("OnCountdownRemaining", "10"), trigger("OnAudioMeterDB6", "")};
    store.production.inputs.push_back(in);
  }
  brv::Engine engine;
  brv::InputChecks& checks = engine.inputChecks();
  brv::AppSettings settings;
  settings.alerts.volume = true;
  settings.alerts.noRecording = true;
  settings.performance.gpuAlerts = true;
  brv::AlertFacts facts;
  facts.fps = 60;
  double now = 0;
  double totalUs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      now += 1000.0 / 60.0;
      for (brv::InputState& in : store.production.inputs) {
        in.position = now;
        checks.checkPlayback(in);
        checks.checkCountdown(in, now);
        checks.checkMeter(in, 0.01);
      }
      brv::statusAlerts().update(facts, settings, now);
    }
    totalUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    frames += kFrames;
  }
  const double perFrame = totalUs / static_cast<double>(frames);
  state.counters["us_per_frame"] = perFrame;
  state.counters["pct_of_60fps_period"] = 100.0 * perFrame / (1e6 / 60.0);
}
BENCHMARK(BM_InputChecksAndAlerts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
