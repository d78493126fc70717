// What the scheduler and the studio clock cost, each beside a plain
// reference in the same run:
// - one scheduler tick with 500 events (none due) against a plain loop
//   comparing 500 times: within 5x, and below 0.2 % of the 250 ms period;
// - the studio face painted at 1920 x 1080 against a plain fill of the same
//   image: within 30x, and below 10 % of the 100 ms refresh.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/scheduler_clocks_bench
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/paths.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "show/schedule/scheduler.h"
#include "show/studio/ui/studio_face.h"

using namespace brv;
using namespace brv::show;

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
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

  // The studio face: the analogue style with every panel row filled.
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  FaceData face;
  face.now = QDateTime(QDate(2026, 6, 1), QTime(12, 34, 56, 789));
  face.options.secondHand = true;
  face.recording = face.streaming = true;
  face.recordingStart = face.streamingStart = double(face.now.toMSecsSinceEpoch()) - 754000;
  face.rundown = {QStringLiteral("RUNDOWN 2/5  ·  NEXT WEATHER"), QStringLiteral("Interview"),
                  QStringLiteral("03:21"), QColor("#3CDC5A"), QColor("#3CDC5A"), true};
  face.next = nextEventCard(0, QStringLiteral("Opening titles"), face.now.addSecs(45), face.now, true);
  const int frames = 200;
  const double faceMs = bench::medianMs(frames, [&](int i) {
    face.now = face.now.addMSecs(100);
    QPainter p(&image);
    paintStudioFace(p, 1920, 1080, face);
    sink = sink + static_cast<std::size_t>(i);
  });
  const double fillMs = bench::medianMs(frames, [&](int i) {
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(i % 255, 0, 0));
  });
  std::printf("studio face 1920x1080: %.3f ms; plain fill of the same image: %.3f ms\n", faceMs, fillMs);
  std::printf("face/fill %.1fx (target <= 30x), face %.2f %% of the 100 ms refresh (target < 10 %%)\n",
              fillMs > 0 ? faceMs / fillMs : 0.0, faceMs / 100.0 * 100.0);
  return 0;
}
