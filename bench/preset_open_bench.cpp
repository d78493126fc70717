// Opening a preset of many inputs against reading its JSON: the open is
// linear in the inputs (found by key, never by a search per input), so the
// ratio stays flat as the preset grows. A preset past the input cap is
// refused after the read.
//
// Counters: "open_ms", "read_ms" and "ratio" (open / read).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "state/json_reader.h"

namespace {

std::string presetText(int inputs) {
  std::string list;
  for (int i = 0; i < inputs; ++i) {
    if (i) list += ",";
    list += R"({"key":"k)" + std::to_string(i) + R"(","number":)" + std::to_string(i + 1) +
            R"(,"title":"Colour )" + std::to_string(i) + R"(","type":"Colour","state":"Running",)" +
            R"("layers":[{"input":"k)" + std::to_string((i + 1) % inputs) + R"(","enabled":true}]})";
  }
  return R"({"format":"Brivane-preset","version":"1.0.39","state":{"inputs":[)" + list + "]}}";
}

void BM_OpenPreset(benchmark::State& state) {
  const int inputs = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.path());
  brv::Engine engine;
  const QString path = dir.filePath("many.brvp");
  const std::string text = presetText(inputs);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write the preset");
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  std::vector<double> opens, reads;
  bool refused = false;
  for (auto _ : state) {
    brv::Presets::get().newPreset();
    QCoreApplication::processEvents();
    opens.push_back(brv::bench::medianMs(1, [&](int) {
      try {
        brv::Presets::get().open(path, false);
      } catch (const std::exception&) {
        refused = true;
      }
      QCoreApplication::processEvents();
    }));
    reads.push_back(brv::bench::medianMs(1, [&](int) {
      nlohmann::json doc;
      benchmark::DoNotOptimize(brv::readJson(text, doc));
    }));
  }
  const double open = brv::bench::median(opens);
  const double read = brv::bench::median(reads);
  state.counters["open_ms"] = open;
  state.counters["read_ms"] = read;
  state.counters["ratio"] = read > 0 ? open / read : 0;
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["opened"] = static_cast<double>(brv::Store::get().production.inputs.size());
}
BENCHMARK(BM_OpenPreset)->Arg(250)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
