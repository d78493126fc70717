// What the workspace tools cost the GUI thread, which also runs the frame
// loop.
//
// Prints: one step of a running morph of 10 layers (one store update with
// the eased values) beside ten plain Store::updateInput calls that set the
// same layers without interpolation (target: at most 2x), and the GUI
// thread's share of one preset-history version of a 200-input production
// (a copy handed to the background writer) beside the whole serialise and
// SHA-1 on the same thread (target: at most 1/10).
// Run by hand: ./build/bench/workspace_bench
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/history.h"
#include "bench_main.h"
#include "bench_production.h"
#include "engine/engine.h"
#include "workspace/layouts/morph.h"

using namespace brv;

int main(int argc, char** argv) {
  qputenv("BRV_TEST", "1");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  Store& store = Store::get();
  store.production = bench::makeProduction();

  // ---- morph ------------------------------------------------------------------
  Engine engine;
  auto clock = std::make_unique<ManualClock>(0, 0);
  ManualClock* manual = clock.get();
  engine.setClock(std::move(clock));
  const std::string box = store.production.inputs[0].key;
  std::vector<std::string> shown;
  for (int i = 1; i <= 10; ++i) shown.push_back(store.production.inputs[i].key);
  const auto catalogue = workspace::layoutCatalog({});
  workspace::applyLayout(engine, box, *workspace::findLayout(catalogue, "Split 4"), shown, {}, 0);
  const int steps = 2000;
  const double morphMs =
      bench::medianMs(15,
                      [&](int) {
                        workspace::applyLayout(engine, box,
                                               *workspace::findLayout(catalogue, "Grid 5x2"), shown,
                                               {}, 5000);
                        for (int s = 0; s < steps; ++s) {
                          manual->advance(1);
                          workspace::stepMorphs();
                        }
                        QCoreApplication::processEvents();
                      }) /
      steps;
  workspace::stopMorphs();
  const double morphedPanX = store.input(box)->layers[0].position.panX;
  const double plainMs = bench::medianMs(15,
                                         [&](int round) {
                                           for (int s = 0; s < steps; ++s)
                                             for (int layer = 0; layer < 10; ++layer)
                                               store.updateInput(
                                                   box,
                                                   [layer, s, round](InputState& in) {
                                                     in.layers[layer].position.panX =
                                                         0.001 * (s + round);
                                                   },
                                                   false);
                                           QCoreApplication::processEvents();
                                         }) /
                         steps;
  std::printf("morph step, 10 layers: %.3f us; ten plain updateInput calls: %.3f us; ratio %.2f "
              "(target <= 2)\n",
              morphMs * 1000, plainMs * 1000, morphMs / plainMs);
  std::printf("layer 1 of the morphed input stands at panX %.4f, off its Split 4 box\n",
              morphedPanX);

  // ---- history ----------------------------------------------------------------
  HistoryStore history(makeThreadWriter());
  const double shareMs = bench::medianMs(21, [&](int round) {
    store.production.inputs[5].title = "Round " + std::to_string(round);
    history.saveVersion("Bench", true);
  });
  history.waitIdle();
  const double wholeMs = bench::medianMs(21, [&](int) {
    const QByteArray digest = productionDigest(store.production);
    const std::string text = Presets::serialise(store.production);
    benchmark::DoNotOptimize(digest.size() + text.size());
  });
  std::printf("history version of 200 inputs: GUI share %.3f ms; serialise + SHA-1 on the GUI "
              "thread %.3f ms; share %.3f (target <= 0.1)\n",
              shareMs, wholeMs, shareMs / wholeMs);
  return 0;
}
