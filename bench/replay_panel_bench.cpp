// The replay panel's refresh with 1,000 events in the current list: a
// refresh whose table signature is unchanged (the frequent case: every
// engine and store change) against a forced rebuild of the rows, in the
// same run. Targets: the rebuild at least 20 times dearer; the unchanged
// refresh at most 3 % of the panel's 100 ms tick.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/replay_panel_bench
#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "app/paths.h"
#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_panel.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.filePath("data"));
  brv::Store& store = brv::Store::get();
  for (int i = 0; i < 2; ++i) {
    brv::InputState cam;
    cam.key = "cam" + std::to_string(i + 1);
    cam.type = "Colour";
    cam.title = "Camera " + std::to_string(i + 1);
    cam.number = i + 1;
    store.production.inputs.push_back(cam);
  }
  brv::InputState in;
  in.key = "replay";
  in.type = "Replay";
  in.title = "Replay";
  in.number = 3;
  in.source.replay = brv::ReplaySource();
  in.source.replay->cameras = {std::string("cam1"), std::string("cam2")};
  in.source.replay->folder = dir.filePath("session").toStdString();
  for (int i = 0; i < 1000; ++i) {
    brv::ReplayEvent e;
    e.id = i + 1;
    e.inPoint = 1780308000000.0 + 1000.0 * i;
    e.outPoint = e.inPoint + 4000;
    e.cameras = {1 + i % 2};
    e.text = "event " + std::to_string(i);
    if (i % 3 == 0) e.tags = {"GOAL"};
    in.source.replay->events.push_back(e);
  }
  store.production.inputs.push_back(in);
  brv::Engine engine;
  auto replay = std::make_unique<brv::ReplayEngine>(engine, store);
  replay->freeSpace = [](const QString&) { return std::optional<std::int64_t>(1LL << 40); };
  replay->init();
  replay->syncRecorders();

  brv::ReplayPanel panel(engine, false, nullptr);
  panel.resize(1400, 700);
  const int rounds = 40;
  const double unchanged = brv::bench::medianMs(rounds, [&](int) { panel.refresh(); });
  const double rebuild = brv::bench::medianMs(rounds / 4, [&](int) { panel.rebuildTable(true); });
  const double signature = brv::bench::medianMs(rounds, [&](int) { (void)panel.currentSignature(); });
  std::printf("events in the list            %d\n", panel.table->rowCount());
  std::printf("refresh, signature unchanged  %.3f ms (%.2f %% of the 100 ms tick; target <= 3 %%)\n",
              unchanged, unchanged / 100 * 100);
  std::printf("  of which the signature      %.3f ms\n", signature);
  std::printf("forced table rebuild          %.3f ms\n", rebuild);
  std::printf("rebuild / unchanged refresh   %.1fx (target >= 20x)\n", rebuild / unchanged);
  replay.reset();
  return 0;
}
