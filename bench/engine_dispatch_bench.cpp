// Cost of running a named function through the engine's dispatcher,
// reported as microseconds per call (counter "us_per_call").
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

#include "bench_main.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"

namespace {

constexpr int kCalls = 100000;

const bool kRegistered = [] {
  brv::FunctionDef noOp;
  noOp.name = "BenchNoOp";
  noOp.owner = "bench";
  noOp.handler = [](brv::Engine&, const brv::CallArgs&) {};
  brv::registerFunctions("Bench", {noOp});
  return true;
}();

void runCalls(benchmark::State& state, const brv::FunctionCall& call) {
  brv::Engine engine;
  double totalUs = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(engine.functions().execute(call));
    totalUs +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    calls += kCalls;
  }
  state.counters["us_per_call"] = totalUs / static_cast<double>(calls);
}

// A registered function: the catalog look-up and the handler.
void BM_DispatchBuiltin(benchmark::State& state) {
  benchmark::DoNotOptimize(kRegistered);
  runCalls(state, brv::makeCall("BenchNoOp", "", "5"));
}
BENCHMARK(BM_DispatchBuiltin)->Unit(benchmark::kMillisecond);

// "SendKeys" with no handler registered: a module name that ends silently.
void BM_DispatchSendKeys(benchmark::State& state) { runCalls(state, brv::makeCall("sendkeys")); }
BENCHMARK(BM_DispatchSendKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
