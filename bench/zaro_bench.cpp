// zAro settings files: an export after one change of a 235-setting file
// that was imported, against reading and writing the same file unchanged
// (target: at most 3 times as long), and the import itself. Everything runs
// on the calling (GUI) thread; the times printed are its times.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/atomic_file.h"
#include "bench_main.h"
#include "interop/zaro/config_file.h"

namespace {

using namespace brv;

void BM_ZaroExportAfterOneChange(benchmark::State& state) {
  QTemporaryDir dir;
  const QString source = dir.path() + "/source.config";
  const QString copy = dir.path() + "/copy.config";
  const QString out = dir.path() + "/out.config";
  {
    // The built-in template, written once as an export would write it.
    zaro::exportConfig(source, AppSettings(), nullptr);
  }
  AppSettings settings;
  std::vector<TransitionSlot> slots(4);
  const double importMs = bench::medianMs(20, [&](int) {
    AppSettings fresh;
    zaro::importConfig(source, fresh, nullptr, &slots);
    settings = fresh;
  });
  std::vector<double> plain;
  std::vector<double> changed;
  int round = 0;
  for (auto _ : state) {
    plain.push_back(bench::medianMs(1, [&](int) {
      QFile file(source);
      file.open(QIODevice::ReadOnly);
      writeFileAtomically(copy, file.readAll(), {.ownerOnly = true});
    }));
    settings.options.quickPlayDuration = 500 + (++round % 7);
    changed.push_back(bench::medianMs(1, [&](int) { zaro::exportConfig(out, settings, &slots); }));
  }
  const QString text = QString::fromUtf8([&] {
    QFile f(source);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }());
  const double parseMs =
      bench::medianMs(30, [&](int) { benchmark::DoNotOptimize(zaro::parseSettings(text)); });
  const double textMs = bench::medianMs(
      30, [&](int) { benchmark::DoNotOptimize(zaro::exportConfigText(settings, &slots)); });
  const double p = bench::median(plain);
  const double c = bench::median(changed);
  state.counters["plain_ms"] = p;
  state.counters["export_ms"] = c;
  state.counters["ratio"] = c / p;
  state.counters["import_ms"] = importMs;
  state.counters["parse_ms"] = parseMs;
  state.counters["text_ms"] = textMs;
  std::printf(
      "read+write unchanged %.3f ms, export after one change %.3f ms, ratio %.2f (target <= 3); "
      "import %.3f ms; parse %.3f ms, export text %.3f ms; %lld bytes; GUI thread\n",
      p, c, c / p, importMs, parseMs, textMs, static_cast<long long>(QFileInfo(source).size()));
}
BENCHMARK(BM_ZaroExportAfterOneChange)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
