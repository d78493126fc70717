// zAro presets: opening a 200-input preset (the whole conversion) against
// parsing and rewriting the same text with the XML tree alone (target: at
// most 5 times as long), and saving it again (the document made, which a
// save makes on the background writer). Everything runs on the calling
// thread; the times printed are its times.
#include <QTemporaryDir>
#include <cstdio>

#include "bench_main.h"
#include "state/defaults.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/preset_file.h"
#include "interop/zaro/preset_template.h"
#include "interop/zaro/xml_tree.h"

namespace {

using namespace brv;
using namespace brv::zaro;

// 200 default inputs, cycling through the common kinds.
QString presetText() {
  static const int codes[] = {0, 1, 5, 7, 9000, 12, 13, 14, 20, 4000};
  XNode root;
  parseXml(joinTemplate(PRESET_TEMPLATE), root);
  std::size_t at = 2;
  for (int n = 1; n <= 200; ++n) {
    XNode input = inputTemplate(codes[n % 10]);
    input.setAttr("Key",
                  QStringLiteral("5e1f0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    input.setAttr("OriginalTitle", QStringLiteral("Input %1").arg(n));
    root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at++), input);
  }
  return writeXml(root, XmlStyle{});
}

void BM_ZaroPresetImport(benchmark::State& state) {
  const QString text = presetText();
  // An empty folder of its own: the media a preset lacks are searched for
  // below its folder, and the shared temporary folder's files would be
  // walked and timed too.
  const QTemporaryDir folder;
  const QString path = folder.path() + "/bench.zaro";
  AppSettings settings = defaultSettings({});
  ProductionState production;
  std::vector<double> imports;
  for (auto _ : state) {
    imports.push_back(bench::medianMs(1, [&](int) {
      Report report;
      AppSettings s = settings;
      production = convertPreset(text, path, report, s, true);
    }));
  }
  const double treeMs = bench::medianMs(20, [&](int) {
    XNode root;
    parseXml(text, root);
    benchmark::DoNotOptimize(writeXml(root, XmlStyle{}));
  });
  const double saveMs = bench::medianMs(
      20, [&](int) { benchmark::DoNotOptimize(presetXml(production, true, settings)); });
  const double importMs = bench::median(imports);
  state.counters["import_ms"] = importMs;
  state.counters["tree_ms"] = treeMs;
  state.counters["ratio"] = importMs / treeMs;
  state.counters["save_ms"] = saveMs;
  std::printf(
      "200 inputs, %lld characters: import %.3f ms, tree parse+write %.3f ms, ratio %.2f (target "
      "<= 5); save (document with own state) %.3f ms\n",
      static_cast<long long>(text.size()), importMs, treeMs, importMs / treeMs, saveMs);
}
BENCHMARK(BM_ZaroPresetImport)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
