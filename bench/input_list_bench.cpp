// Cost of RemoveInput followed by Undo on a 100-input production whose
// inputs show each other on their layers, through the engine's dispatcher,
// with the store's change notice delivered. Reported as microseconds per
// pair ("us_per_pair") and as the share of a 60 fps frame period
// ("share_of_60fps_frame"; the target is below 0.05).
// Run by hand: ./build/bench/input_list_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <string>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"

namespace {

constexpr int kInputs = 100;

void fillProduction() {
  brv::ProductionState& p = brv::Store::get().production;
  p = brv::ProductionState();
  p.inputs.clear();
  for (int i = 0; i < kInputs; ++i) {
    brv::InputState in;
    in.key = "k" + std::to_string(i);
    in.title = "Input " + std::to_string(i + 1);
    in.type = "Colour";
    in.number = i + 1;
    // Each input shows the next ones on its layers.
    for (std::size_t l = 0; l < in.layers.size(); ++l)
      in.layers[l].input = "k" + std::to_string((i + 1 + static_cast<int>(l)) % kInputs);
    p.inputs.push_back(std::move(in));
  }
  p.preview = "k0";
  p.active = "k1";
}

void BM_RemoveInputAndUndo(benchmark::State& state) {
  fillProduction();
  brv::Engine engine;
  double totalUs = 0;
  std::int64_t pairs = 0;
  for (auto _ : state) {
    // The removal cleared the references to input 50: put them back, untimed.
    state.PauseTiming();
    fillProduction();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    engine.functions().execute(brv::makeCall("RemoveInput", "50"));
    engine.functions().execute(brv::makeCall("Undo"));
    QCoreApplication::processEvents();
    totalUs +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ++pairs;
  }
  const double us = totalUs / static_cast<double>(pairs);
  state.counters["us_per_pair"] = us;
  state.counters["share_of_60fps_frame"] = us / (1e6 / 60.0);
}
BENCHMARK(BM_RemoveInputAndUndo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
