// What the scheduler costs: one tick with 500 events (none due) beside a
// plain loop comparing 500 times, in the same run. The tick should stay
// within 5x the loop and below 0.2 % of its 250 ms period.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/scheduler_clocks_bench
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/paths.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "show/schedule/scheduler.h"

using namespace brv;
using namespace brv::showctl;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  Engine engine;
  auto owned = std::make_unique<ManualClock>(1000, 1780315200000);
  ManualClock* clock = owned.get();
  engine.setClock(std::move(owned));
  Scheduler& s = Scheduler::get();
  s.setEngine(&engine);
  s.edit(
      [](SchedulerData& d) {
        for (int i = 0; i < 500; ++i) {
          SchedEvent e;
          e.time = QTime(0, 0).addSecs((i * 97) % 86400 + 7200).toString("HH:mm:ss").toStdString();
          e.repeat = i % 5 == 0 ? "Weekdays" : i % 7 == 0 ? "Days" : "Daily";
          e.days = {1, 3, 5};
          e.function = "RundownReset";
          d.events.push_back(e);
        }
      },
      false);
  // Keep every event out of the windows measured: start at 01:00.
  clock->setWallMs(1780275600000);
  s.lastTickMs = clock->wallMs();

  std::vector<double> due(500);
  for (int i = 0; i < 500; ++i) due[i] = 1780275600000.0 + 3600000.0 + i;
  volatile std::size_t sink = 0;
  const int rounds = 2000;
  const double tickMs = bench::medianMs(rounds, [&](int) {
    clock->advance(250);
    s.tick();
  });
  double now = 1780275600000.0;
  const double loopMs = bench::medianMs(rounds, [&](int) {
    now += 250;
    std::size_t n = 0;
    for (double d : due) n += d > now - 250 && d <= now;
    sink = sink + n;
  });
  std::printf("scheduler tick, 500 events: %.5f ms; plain loop of 500 comparisons: %.5f ms\n", tickMs,
              loopMs);
  std::printf("tick/loop %.2fx (target <= 5x), tick %.4f %% of 250 ms (target < 0.2 %%), log %zu\n",
              loopMs > 0 ? tickMs / loopMs : 0.0, tickMs / 250.0 * 100.0, s.log.size());
  return 0;
}
