// What the rundown costs while a show of 200 segments is on air: the work of
// one 100 ms tick with the Rundown window open (the window's live refresh,
// the status line and one state document for a web page) beside a full
// rebuild of the window's table in the same run. The tick's work should stay
// below a twentieth of the full rebuild and below 2 % of the tick.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/rundown_bench
#include <QApplication>
#include <QTableWidget>
#include <cstdio>
#include <string>

#include "bench_main.h"
#include "engine/engine.h"
#include "scratch_show.h"
#include "show/rundown/rundown.h"
#include "show/rundown/ui/rundown_status.h"
#include "show/rundown/ui/rundown_window.h"

using namespace brv;
using namespace brv::show;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::ScratchShow scratch(20);
  Engine engine;
  auto owned = std::make_unique<ManualClock>(1000, 1780315200000);
  ManualClock* clock = owned.get();
  engine.setClock(std::move(owned));
  Rundown& rd = Rundown::get();
  rd.setEngine(&engine);
  rd.edit([](RundownData& d) {
    for (int i = 0; i < 200; ++i) {
      Segment s;
      s.name = "Segment " + std::to_string(i + 1);
      s.duration = 30 + i % 90;
      s.notes = i % 3 ? "" : "Notes of the segment";
      s.colour = i % 4 ? "" : "#148F77";
      d.segments.push_back(s);
    }
  });
  rd.goTo(100, false);
  openRundown();
  RundownWindow* window = rundownWindow();
  QCoreApplication::processEvents();

  std::size_t sink = 0;
  const double tickMs = bench::medianMs(200, [&](int) {
    clock->advance(100);
    window->refreshLive();
    sink += rundownStatusHtml().size();
    sink += rd.stateJson().dump().size();
  });
  const double liveMs = bench::medianMs(200, [&](int) {
    clock->advance(100);
    window->refreshLive();
  });
  const double statusMs = bench::medianMs(200, [&](int) { sink += rundownStatusHtml().size(); });
  const double stateMs = bench::medianMs(200, [&](int) { sink += rd.stateJson().dump().size(); });
  const double buildMs = bench::medianMs(200, [&](int) { sink += rd.stateJson().size(); });
  const double startsMs = bench::medianMs(200, [&](int) { sink += rd.startTimesMs().size(); });
  const double fullMs = bench::medianMs(50, [&](int round) {
    // A full rebuild: every cell written afresh.
    window->table->setRowCount(0);
    window->refreshTable();
    sink += static_cast<std::size_t>(round);
  });
  std::printf("200 segments on air, per 100 ms tick: %.3f ms (live refresh %.3f, status %.3f, "
              "state document %.3f)\n",
              tickMs, liveMs, statusMs, stateMs);
  std::printf("state document: built %.3f ms, written %.3f ms; start times %.3f ms\n", buildMs,
              stateMs - buildMs, startsMs);
  std::printf("full table rebuild: %.3f ms; tick / rebuild = %.3f (target <= 0.05); tick = %.2f %% "
              "of its 100 ms (target < 2 %%)\n",
              fullMs, tickMs / fullMs, tickMs);
  std::printf("(%zu)\n", sink % 10);
  delete window;
  return 0;
}
