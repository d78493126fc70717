// What an autosave of a 200-input production costs the GUI thread, which
// also runs the frame loop, and what it does to the frame intervals.
//
// Prints: the GUI thread's share of one whole-file autosave (the snapshot,
// as a flush writes last.brvp; target below 1 ms) beside the whole write as
// the GUI thread used to make it; the timed autosave as it keeps the Last
// Preset's state in the way back after one input's rename (bytes written,
// the writer's time, the GUI thread's take); the same for a preset save,
// and
// the 99th percentile of the frame intervals at 60 fps with 200 inputs
// without autosave, with the old synchronous autosave and with the
// background autosave (one autosave every 15 frames, far more often than a
// show has them, so that the percentile sees them).
// Run by hand: ./build/bench/autosave_bench
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/autosave.h"
#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/wayback_store.h"
#include "bench_production.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

enum class Mode { None, Synchronous, Background };

// Frame intervals over `frames` frames paced at 60 fps.
std::vector<double> runFrames(brv::Engine& engine, Mode mode, int frames) {
  brv::Presets& presets = brv::Presets::get();
  std::unique_ptr<brv::BackgroundWriter> writer = brv::makeThreadWriter();
  const auto period = std::chrono::microseconds(16667);
  std::vector<double> intervals;
  auto next = Clock::now();
  auto last = next;
  for (int f = 0; f < frames; ++f) {
    std::this_thread::sleep_until(next);
    const auto start = Clock::now();
    if (f > 0) intervals.push_back(msBetween(last, start));
    last = start;
    engine.frameLoop().frame(engine.now());
    if (f % 15 == 7) {
      if (mode == Mode::Synchronous) presets.snapshotLastPreset()();
      if (mode == Mode::Background) writer->submit(presets.snapshotLastPreset(), {});
    }
    QCoreApplication::processEvents();
    next += period;
  }
  writer->waitIdle();
  return intervals;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("BRV_TEST", "1");  // the file credential store; no keyring prompts
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.path());

  brv::Store& store = brv::Store::get();
  store.production = brv::bench::makeProduction();
  store.production.unsaved = true;
  brv::Presets& presets = brv::Presets::get();

  // The GUI thread's share: the snapshot; the old cost: the whole write.
  std::vector<double> snapshotMs, writeMs;
  for (int i = 0; i < 40; ++i) {
    const auto t0 = Clock::now();
    brv::BackgroundWriter::Job job = presets.snapshotLastPreset();
    const auto t1 = Clock::now();
    job();
    const auto t2 = Clock::now();
    snapshotMs.push_back(msBetween(t0, t1));
    writeMs.push_back(msBetween(t0, t2));
  }
  std::printf("autosave of 200 inputs, GUI thread share: first %.3f ms, median %.3f ms, "
              "p90 %.3f ms, max %.3f ms (target < 1 ms)\n",
              snapshotMs.front(), percentile(snapshotMs, 0.5), percentile(snapshotMs, 0.9),
              percentile(snapshotMs, 1.0));
  std::printf("autosave of 200 inputs written on the GUI thread as before: median %.3f ms\n",
              percentile(writeMs, 0.5));

  // The timed autosave: the Last Preset kept as a state of the way back,
  // each after one input's rename, the first taking the whole show.
  std::vector<double> takeMs, keepMs, keptBytes;
  for (int i = 0; i < 40; ++i) {
    store.production.inputs[std::size_t(i) % store.production.inputs.size()].title =
        "Renamed " + std::to_string(i);
    const std::int64_t before = brv::waybackStore()->written();
    const auto t0 = Clock::now();
    std::function<bool(QString*)> keep = brv::takeLastPresetState();
    const auto t1 = Clock::now();
    QString why;
    if (!keep(&why)) std::fprintf(stderr, "the Last Preset's state: %s\n", qPrintable(why));
    const auto t2 = Clock::now();
    takeMs.push_back(msBetween(t0, t1));
    keepMs.push_back(msBetween(t1, t2));
    keptBytes.push_back(double(brv::waybackStore()->written() - before));
  }
  std::printf(
      "timed autosave of 200 inputs as the Last Preset's state, first (whole show): "
      "%.0f bytes, writer %.3f ms, GUI thread %.3f ms\n",
      keptBytes.front(), keepMs.front(), takeMs.front());
  keptBytes.erase(keptBytes.begin());
  keepMs.erase(keepMs.begin());
  takeMs.erase(takeMs.begin());
  std::printf(
      "timed autosave after one input's rename: bytes median %.0f (max %.0f), writer "
      "median %.3f ms (max %.3f), GUI thread median %.3f ms (max %.3f)\n",
      percentile(keptBytes, 0.5), percentile(keptBytes, 1.0), percentile(keepMs, 0.5),
      percentile(keepMs, 1.0), percentile(takeMs, 0.5), percentile(takeMs, 1.0));

  // A preset save: the GUI thread takes the copy (its secrets kept) and the
  // background writer serialises and writes it.
  std::vector<double> saveMs, savedMs;
  const QString presetPath = dir.path() + "/show.brvp";
  for (int i = 0; i < 20; ++i) {
    bool done = false;
    const auto t0 = Clock::now();
    presets.saveInBackground(presetPath, [&done](const std::string&) { done = true; });
    const auto t1 = Clock::now();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    saveMs.push_back(msBetween(t0, t1));
    savedMs.push_back(msBetween(t0, Clock::now()));
  }
  std::printf("preset save of 200 inputs, GUI thread share: median %.3f ms, max %.3f ms; "
              "until written: median %.3f ms\n",
              percentile(saveMs, 0.5), percentile(saveMs, 1.0), percentile(savedMs, 0.5));

  brv::Engine& engine = brv::Engine::get();
  std::string error;
  if (!engine.init(&error)) {
    std::fprintf(stderr, "engine: %s\n", error.c_str());
    return 1;
  }
  const int frames = 300;
  const double none = percentile(runFrames(engine, Mode::None, frames), 0.99);
  const double sync = percentile(runFrames(engine, Mode::Synchronous, frames), 0.99);
  const double background = percentile(runFrames(engine, Mode::Background, frames), 0.99);
  std::printf("frame interval p99 at 60 fps (16.67 ms), 200 inputs: without autosave %.2f ms, "
              "synchronous autosave %.2f ms, background autosave %.2f ms\n",
              none, sync, background);
  engine.shutdown();
  return 0;
}
