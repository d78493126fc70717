// What the as-run log costs: the watcher's per-frame poll with 100 inputs
// and 8 overlays beside one run-time status read plus a store lookup per
// input, and the EDL, FCPXML and chapter exports of 100,000 events beside a
// plain loop writing the same events as CSV lines.
// Run by hand: ./build/bench/asrun_bench
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/module_ext.h"
#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "insight/asrun/asrun_log.h"
#include "scratch_show.h"

using namespace brv;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::ScratchShow scratch(100);
  setSettingsExt("asrun", {{"dailyCsv", false}});
  ProductionState& p = Store::get().production;
  p.active = p.inputs[0].key;
  // Overlay i takes input i + 1, so inputs 1 to 8 are on overlays and none of them repeats input
  // 0, the active one.
  for (int i = 0; i < 8; ++i) {
    p.overlays[static_cast<std::size_t>(i)].input = p.inputs[static_cast<std::size_t>(i + 1)].key;
    p.overlays[static_cast<std::size_t>(i)].phase = "on";
  }
  Engine engine;
  engine.setFps(60);
  asrun::Log log;
  log.setEngine(&engine);
  log.sessionStart = static_cast<double>(engine.wallMs());
  // Two polls run before the timing, so the work of first seeing this state stays out of the
  // medians; nothing in the show changes between the timed polls.
  log.poll();
  log.poll();

  const int rounds = 20000;
  // The median covers a round of 20,000 polls, and dividing by the rounds gives milliseconds per
  // poll.
  const double pollMs = bench::medianMs(50, [&](int) {
    for (int i = 0; i < rounds; ++i) log.poll();
  }) / rounds;
  // Collects a result from the comparison loops and the exports, so that the compiler cannot drop
  // their work; the exit code reads it at the end.
  std::size_t sink = 0;
  const double readMs = bench::medianMs(50, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      sink += engine.frameLoop().runTimeStatus()->programTally.size();
      for (const InputState& in : p.inputs) sink += Store::get().input(in.key) ? 1 : 0;
    }
  }) / rounds;
  // A poll of 0.01 ms would print as 10 us and 0.06 % of the 16.67 ms period.
  std::printf("poll: %.4f us per frame; status read + 100 lookups: %.4f us (%.2fx); %.4f %% of a "
              "60 fps period\n",
              pollMs * 1000, readMs * 1000, pollMs / readMs, pollMs / (1000.0 / 60) * 100);

  log.events.clear();
  for (int i = 0; i < 100000; ++i) {
    asrun::Event e;
    // Events lie 100 ms apart, so the last one, i = 99,999, comes 9,999.9 s after the first.
    e.time = log.sessionStart + i * 100.0;
    // Every tenth event is a marker (i = 9, 19, ...), which makes 10,000 markers and 90,000
    // programme events.
    e.kind = i % 10 == 9 ? asrun::Kind::Marker : asrun::Kind::Program;
    e.event = e.kind == asrun::Kind::Marker ? "Marker" : "Program";
    e.details = "Marker " + std::to_string(i);
    log.fill(e, p.inputs[static_cast<std::size_t>(i % 100)].key);
    // Each third event, from i = 0, is a 40 ms fade; the others are cuts of zero length.
    e.effect = i % 3 ? "Cut" : "Fade";
    e.transitionMs = i % 3 ? 0 : 40;
    log.events.push_back(e);
  }
  log.sessionStart = log.events.front().time;
  // The events reach almost three hours past the real time, so the engine gets a clock set one
  // second after the last of them.
  engine.setClock(std::make_unique<ManualClock>(0, static_cast<std::int64_t>(log.events.back().time + 1000)));
  const double plainMs = bench::medianMs(3, [&](int) {
    std::string out;
    for (const asrun::Event& e : log.events)
      out += std::to_string(e.time) + "," + asrun::csvField(e.event) + "," +
             asrun::csvField(e.title) + "," + asrun::csvField(e.details) + "\n";
    sink += out.size();
  });
  const double edlMs = bench::medianMs(3, [&](int) { sink += log.edl(asrun::Range::WholeSession).size(); });
  const double xmlMs = bench::medianMs(3, [&](int) { sink += log.fcpxml(asrun::Range::WholeSession).size(); });
  const double chMs = bench::medianMs(3, [&](int) { sink += log.chapters(asrun::Range::WholeSession, true).size(); });
  std::printf("100,000 events: plain CSV loop %.1f ms; EDL %.1f ms (%.2fx); FCPXML %.1f ms (%.2fx); "
              "chapters %.1f ms (%.2fx)\n",
              plainMs, edlMs, edlMs / plainMs, xmlMs, xmlMs / plainMs, chMs, chMs / plainMs);
  return sink == 0 ? 1 : 0;
}
