// Cost of the pattern families against a plain catalog name in the same
// run: "SetLayer3Zoom", "BusAAudioOn" and "SetCCGainRGB" (matched by their
// family's pattern, compiled once) against "PreviewInput" (a catalog
// handler), each changing the production of a small fixture. Reported as
// microseconds per call ("us_per_call") and, for the families, as a ratio
// to PreviewInput measured in the same process ("ratio_to_preview",
// target at most 2).
// Run by hand: ./build/bench/function_patterns_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "state/input_state.h"

namespace {

constexpr int kCalls = 20000;

void fixture() {
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  for (const char* key : {"a", "b", "c"}) {
    brv::InputState in;
    in.key = key;
    in.title = key;
    in.type = "Colour";
    store.production.inputs.push_back(in);
  }
  store.renumber();
  store.production.preview = "a";
}

double usPerCall(brv::Engine& engine, const brv::FunctionCall& call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    benchmark::DoNotOptimize(engine.functions().execute(call));
    if (i % 256 == 0) QCoreApplication::processEvents();  // deliver the change notices
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
         kCalls;
}

void runFamily(benchmark::State& state, const brv::FunctionCall& call) {
  fixture();
  brv::Engine engine;
  const brv::FunctionCall preview = brv::makeCall("PreviewInput", "b");
  double family = 0, plain = 0;
  int rounds = 0;
  for (auto _ : state) {
    family += usPerCall(engine, call);
    plain += usPerCall(engine, preview);
    ++rounds;
  }
  state.counters["us_per_call"] = family / rounds;
  state.counters["preview_us_per_call"] = plain / rounds;
  state.counters["ratio_to_preview"] = family / plain;
}

void BM_SetLayer3Zoom(benchmark::State& state) {
  runFamily(state, brv::makeCall("SetLayer3Zoom", "a", "+=0"));
}
BENCHMARK(BM_SetLayer3Zoom)->Unit(benchmark::kMillisecond);

void BM_BusAAudioOn(benchmark::State& state) { runFamily(state, brv::makeCall("BusAAudioOn")); }
BENCHMARK(BM_BusAAudioOn)->Unit(benchmark::kMillisecond);

void BM_SetCCGainRGB(benchmark::State& state) {
  runFamily(state, brv::makeCall("SetCCGainRGB", "a", "1"));
}
BENCHMARK(BM_SetCCGainRGB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
