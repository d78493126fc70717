// Cost of writing and reading a production of 200 inputs as a preset
// document, against the JSON library's own dump and parse of the same text.
//
// Counters: "ms_per_doc" is the mapping (record to text, or text to record),
// "raw_ms_per_doc" the library alone (dump of the built JSON value, or parse
// of the text), "x_raw" their ratio. Target: x_raw at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_production.h"
#include "state/production_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


void BM_WriteProduction(benchmark::State& state) {
  const brv::ProductionState production = brv::bench::makeProduction();
  const brv::json value = production;
  double mapMs = 0, rawMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    brv::json j = production;
    std::string text = brv::dumpJson(j, 1);
    benchmark::DoNotOptimize(text.data());
    mapMs += msSince(start);

    start = Clock::now();
    std::string raw = value.dump(1);
    benchmark::DoNotOptimize(raw.data());
    rawMs += msSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_doc"] = mapMs / n;
  state.counters["raw_ms_per_doc"] = rawMs / n;
  state.counters["x_raw"] = mapMs / rawMs;
}
BENCHMARK(BM_WriteProduction)->Unit(benchmark::kMillisecond);

void BM_ReadProduction(benchmark::State& state) {
  const std::string text = brv::dumpJson(brv::json(brv::bench::makeProduction()), 1);
  state.counters["doc_kB"] = static_cast<double>(text.size()) / 1024.0;
  double mapMs = 0, rawMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    brv::json j;
    if (!brv::parseJson(text, j)) state.SkipWithError("document does not parse");
    brv::ProductionState production;
    from_json(j, production);
    benchmark::DoNotOptimize(production.inputs.list().data());
    mapMs += msSince(start);

    start = Clock::now();
    brv::json raw = brv::json::parse(text);
    benchmark::DoNotOptimize(raw);
    rawMs += msSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_doc"] = mapMs / n;
  state.counters["raw_ms_per_doc"] = rawMs / n;
  state.counters["x_raw"] = mapMs / rawMs;
}
BENCHMARK(BM_ReadProduction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
