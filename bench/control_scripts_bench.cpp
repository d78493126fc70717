// The script runner's costs, each against its floor in the same run.
//  - api_calls: API.Function("BenchScriptPreview") calls per second from a
//    script (each handed to the GUI thread) against calling the engine
//    directly on the GUI thread. "ratio": target at least 0.25.
//  - translate: vbToJs of 5,000 VB-style lines against QJSEngine compiling
//    the JavaScript it gives. "ratio": target at most 0.2.
//  - start: start of a run to its first API call (median of 50) against a
//    bare QThread + QJSEngine + prelude evaluation. "ratio": target at most
//    1.5.
// Run by hand: ./build/bench/control_scripts_bench
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJSEngine>
#include <QThread>
#include <atomic>
#include <chrono>

#include "bench_main.h"
#include "control/scripts/scripting.h"
#include "control/scripts/vb_to_js.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<long> gCalls{0};
std::atomic<Clock::rep> gFirstCall{0};

void registerProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  brv::FunctionDef def;
  def.name = "BenchScriptPreview";
  def.owner = "bench";
  def.handler = [](brv::Engine&, const brv::CallArgs&) {
    if (gCalls++ == 0) gFirstCall = Clock::now().time_since_epoch().count();
  };
  brv::registerFunctions("General", {def});
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void runScript(const std::string& code) {
  brv::Scripting::get().start("bench", code);
  brv::Scripting::get().waitUntilIdle(600000);
}

void BM_ApiCalls(benchmark::State& state) {
  registerProbe();
  brv::Scripting::get().init(brv::Engine::get().functions());
  const int n = 20000;
  for (auto _ : state) {
    gCalls = 0;
    auto t0 = Clock::now();
    runScript("// js\nfor (var i = 0; i < " + std::to_string(n) + "; i++) API.Function('BenchScriptPreview');");
    const double script = n / seconds(t0, Clock::now());
    t0 = Clock::now();
    for (int i = 0; i < n; ++i) brv::Engine::get().functions().execute(brv::makeCall("BenchScriptPreview"));
    const double direct = n / seconds(t0, Clock::now());
    state.counters["script_calls_per_s"] = script;
    state.counters["direct_calls_per_s"] = direct;
    state.counters["ratio"] = script / direct;
  }
}
BENCHMARK(BM_ApiCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Translate(benchmark::State& state) {
  std::string vb;
  for (int i = 0; i < 500; ++i)
    vb += "Dim x" + std::to_string(i) + " As Integer = 3\nFor i = 1 To 10 Step 2\n"
          "If x > 2 And Not y Then s &= $\"{i:F2}\" & CStr(i \\ 2) Else s = s.ToUpper\n"
          "Select Case i\nCase 1, 2\nAPI.Function(\"Cut\", 1, , 1000)\nCase Else\n"
          "d.Item(i) = New List(Of String) From {\"a\", \"b\"}\nEnd Select\nNext\n\n";
  for (auto _ : state) {
    const double translate = brv::bench::medianMs(5, [&](int) { benchmark::DoNotOptimize(brv::vbToJs(vb)); });
    const QString js = QString::fromStdString(brv::vbToJs(vb));
    const double compile = brv::bench::medianMs(5, [&](int) {
      QJSEngine engine;
      // A function that is compiled but never run.
      benchmark::DoNotOptimize(engine.evaluate("(function () {\n" + js + "\n})"));
    });
    state.counters["translate_ms"] = translate;
    state.counters["compile_ms"] = compile;
    state.counters["ratio"] = translate / compile;
  }
}
BENCHMARK(BM_Translate)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Start(benchmark::State& state) {
  registerProbe();
  QFile file(":/scripts/prelude.js");
  file.open(QIODevice::ReadOnly);
  const QString prelude = QString::fromUtf8(file.readAll());
  for (auto _ : state) {
    std::vector<double> firstCalls;
    for (int i = 0; i < 50; ++i) {
      gCalls = 0;
      const auto t0 = Clock::now();
      brv::Scripting::get().start("bench", "// js\nAPI.Function('BenchScriptPreview')");
      while (gCalls == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      const auto first = Clock::time_point(Clock::duration(gFirstCall.load()));
      firstCalls.push_back(std::chrono::duration<double, std::milli>(first - t0).count());
      brv::Scripting::get().waitUntilIdle(60000);
    }
    const double run = brv::bench::median(firstCalls);
    const double bare = brv::bench::medianMs(50, [&](int) {
      QThread* thread = QThread::create([&] {
        QJSEngine engine;
        engine.installExtensions(QJSEngine::ConsoleExtension);
        engine.evaluate(prelude, "prelude", 1);
      });
      thread->start();
      thread->wait();
      delete thread;
    });
    state.counters["start_to_first_call_ms"] = run;
    state.counters["bare_engine_ms"] = bare;
    state.counters["ratio"] = run / bare;
  }
}
BENCHMARK(BM_Start)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
