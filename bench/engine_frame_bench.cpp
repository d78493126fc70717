// Cost of one frame of the engine on the GUI thread with 100 inputs: the
// per-frame loop with the frame plan, the frame state, both multiviews and
// the meter reads, against a compositor and an audio engine that do nothing;
// and the frame of a show of 900 Colour inputs that stand still, with no
// multiview shown.
// Reported as milliseconds per frame ("ms_per_frame") and as the share of
// the 60 fps period ("share_of_60fps_period"; the target is below 0.05).
// Run by hand: ./build/bench/engine_frame_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <functional>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "engine/view_kind.h"
#include "state/input_state.h"

namespace {

constexpr int kInputs = 100;
constexpr double kPeriod60Ms = 1000.0 / 60.0;

// A source that plays along: a moving position, a current frame, a ring.
class BenchSource : public brv::Source {
 public:
  explicit BenchSource(const brv::InputState& in) : Source(in) {
    feed->setLatest(std::make_shared<brv::VideoFrame>());
    audioRing.store(std::make_shared<brv::AudioRing>(2, 16));
  }
  double position() const override { return position_; }
  double duration() const override { return 600000; }
  bool playing() const override { return true; }
  void update(double nowMs, const brv::InputState&) override { position_ = nowMs; }

 private:
  double position_ = 0;
};

// A source that shows one picture and never moves.
class StillSource : public brv::Source {
 public:
  explicit StillSource(const brv::InputState& in) : Source(in) {
    feed->setLatest(std::make_shared<brv::VideoFrame>());
  }
};

// A production of 100 inputs: cameras, clips, colours, titles and mixes,
// with overlays on and both multiviews shown.
void buildProduction() {
  brv::Store& store = brv::Store::get();
  brv::ProductionState& p = store.production;
  p = brv::ProductionState();
  const char* types[] = {"Camera", "Video", "Colour", "Title", "Video"};
  for (int i = 0; i < kInputs; ++i) {
    brv::InputState in;
    in.key = "input-" + std::to_string(i);
    in.title = "Input " + std::to_string(i + 1);
    in.type = i % 10 == 9 ? "Mix" : types[i % 5];
    if (in.type == "Mix") {
      in.mix = brv::MixState();
      in.mix->preview = "input-0";
      in.mix->active = "input-1";
    }
    if (in.type == "Title") in.gt = brv::TitleState();
    in.hasAudio = in.type != "Colour";
    in.audio.buses.A = i % 3 == 0;
    p.inputs.push_back(std::move(in));
  }
  store.renumber();
  p.preview = "input-2";
  p.active = "input-3";
  p.overlaySettings.resize(brv::kOverlayCount);
  for (int c = 0; c < 4; ++c) {
    p.overlays[static_cast<std::size_t>(c)].input = "input-" + std::to_string(10 + c);
    p.overlays[static_cast<std::size_t>(c)].phase = "on";
  }
  store.settings.outputs.multiView.resize(2);
  store.settings.outputs.multiView[1].preset = 10;  // 24 inputs
}

// A production of `count` Colour inputs, nothing moving.
void buildStillProduction(int count) {
  brv::Store& store = brv::Store::get();
  brv::ProductionState& p = store.production;
  p = brv::ProductionState();
  for (int i = 0; i < count; ++i) {
    brv::InputState in;
    in.key = "still-" + std::to_string(i);
    in.title = "Colour " + std::to_string(i + 1);
    in.type = "Colour";
    in.hasAudio = false;
    p.inputs.push_back(std::move(in));
  }
  store.renumber();
  p.preview = "still-1";
  p.active = "still-0";
}

struct BenchEngine {
  // Without `stillInputs`, the production of 100 inputs with both
  // multiviews shown.
  explicit BenchEngine(int stillInputs = 0) {
    for (const char* type : {"Camera", "Video", "Title"})
      engine.sourceTypes().add({type, std::nullopt, [](const brv::InputState& in) {
                                  return std::make_unique<BenchSource>(in);
                                }});
    if (stillInputs > 0) {
      engine.sourceTypes().add({"Colour", std::nullopt, [](const brv::InputState& in) {
                                  return std::make_unique<StillSource>(in);
                                }});
      buildStillProduction(stillInputs);
    } else {
      engine.sourceTypes().add({"Colour", std::nullopt, [](const brv::InputState& in) {
                                  return std::make_unique<BenchSource>(in);
                                }});
      buildProduction();
    }
    std::string error;
    if (!engine.init(&error)) throw std::runtime_error(error);
    if (stillInputs > 0) return;
    brv::ViewKind multiview;
    multiview.kind = brv::ViewKind::kMultiView;
    engine.addViewInterest(multiview);
    multiview.index = 1;
    engine.addViewInterest(multiview);
  }
  ~BenchEngine() { engine.shutdown(); }
  brv::Engine engine;
};

void report(benchmark::State& state, double totalMs, std::int64_t frames) {
  const double perFrame = totalMs / static_cast<double>(frames);
  state.counters["ms_per_frame"] = perFrame;
  state.counters["share_of_60fps_period"] = perFrame / kPeriod60Ms;
}

// Times the whole frame step, plan building included, once an iteration;
// `after` runs after each frame, outside the time. Returns the frames run.
std::int64_t timeFrames(benchmark::State& state, BenchEngine& bench,
                        const std::function<void()>& after = {}) {
  double totalMs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench.engine.frameLoop().frame(bench.engine.now());
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++frames;
    if (after) after();
  }
  report(state, totalMs, frames);
  return frames;
}

// The whole frame step, plan building included.
void BM_Frame100Inputs(benchmark::State& state) {
  BenchEngine bench;
  timeFrames(state, bench);
}
BENCHMARK(BM_Frame100Inputs)->Unit(benchmark::kMicrosecond);

// The whole frame step of a show of 900 inputs that stand still.
void BM_Frame900StillInputs(benchmark::State& state) {
  BenchEngine bench(900);
  std::size_t read = 0;  // inputs the frame states read or copied
  const std::int64_t frames =
      timeFrames(state, bench, [&] { read += bench.engine.planner().comparedInputs(); });
  state.counters["inputs_read_per_frame"] =
      static_cast<double>(read) / static_cast<double>(std::max<std::int64_t>(frames, 1));
}
BENCHMARK(BM_Frame900StillInputs)->Unit(benchmark::kMicrosecond);

// The plan and the frame state alone.
void BM_BuildPlan100Inputs(benchmark::State& state) {
  BenchEngine bench;
  double totalMs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    brv::FramePlan plan = bench.engine.planner().buildPlan();
    plan.state = bench.engine.planner().frameState();
    benchmark::DoNotOptimize(plan);
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++frames;
  }
  report(state, totalMs, frames);
}
BENCHMARK(BM_BuildPlan100Inputs)->Unit(benchmark::kMicrosecond);

// What a published change costs on top, about fifteen times a second at
// most: the sources follow the production and the sound is rebuilt.
void BM_SyncAndMix100Inputs(benchmark::State& state) {
  BenchEngine bench;
  double totalMs = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench.engine.sync();
    bench.engine.applyAudio();
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  report(state, totalMs, runs);
}
BENCHMARK(BM_SyncAndMix100Inputs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
