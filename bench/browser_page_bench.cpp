// The Web Browser input's per-frame and per-chunk work: grabbing and
// publishing a page of 720p and 1080p (as a share of the 33.3 ms grab
// period at 30 fps; the aim is under 50 % at 720p), the GUI thread's time
// of a grab tick when the page has drawn anew (a page that changes once a
// second costs one such tick a second; the production's frames are posted
// from the same thread), and handling one sound chunk of 1,024 frames (as
// a share of its 21.3 ms; the aim is under 1 %). Runs under Xvfb:
// xvfb-run -a ./build/bench/browser_page_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/paths.h"
#include "app/store.h"
#include "engine/mix/audio_types.h"
#include "gl_bench_main.h"
#include "sources/browser/browser_environment.h"
#include "sources/browser/page_audio.h"
#include "sources/browser/web_browser_source.h"

namespace {

using namespace brv;

void waitMs(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The production's one Browser input of `url`, at the size the benchmark's
// arguments give, in a data folder of the benchmark's own.
InputState pageInput(const benchmark::State& state, const char* key, const char* url) {
  static QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  browser::prepareWebEngineEnvironment();
  InputState input;
  input.key = key;
  input.type = "Browser";
  input.source.url = url;
  BrowserInputSettings page;
  page.width = static_cast<int>(state.range(0));
  page.height = static_cast<int>(state.range(1));
  input.source.browser = page;
  Store::get().production.inputs = {input};
  return input;
}

void BM_GrabAndPublish(benchmark::State& state) {
  const InputState input = pageInput(
      state, "web",
      "data:text/html,<body style='margin:0;background:linear-gradient(red,blue)'><h1>Page</h1>");
  browser::WebBrowserSource source(input, 30.0);
  source.start();
  waitMs(3000);
  for (auto _ : state) {
    source.grabFrame();
    QCoreApplication::processEvents();
  }
  // Seconds per grab / (1/30 s) x 100.
  state.counters["percent_of_period"] = benchmark::Counter(
      1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrabAndPublish)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// Each tick grabs: the page draws a new colour every frame, and the wait
// for its next drawing is left out of the time.
void BM_GrabOfADrawnPage(benchmark::State& state) {
  const InputState input =
      pageInput(state, "drawn",
                "data:text/html,<body style='margin:0'><script>var h=0;function f(){h=(h+8)&255;"
                "document.body.style.background='rgb('+h+',0,255)';requestAnimationFrame(f);}f();"
                "</script>");
  browser::WebBrowserSource source(input, 30.0);
  source.start();
  waitMs(3000);
  int grabbed = 0;
  double grabbingMs = 0;
  for (auto _ : state) {
    waitMs(40);
    const int before = source.grabs();
    QElapsedTimer clock;
    clock.start();
    source.grabFrame();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
    if (source.grabs() > before) {
      ++grabbed;
      grabbingMs += ms;
    }
  }
  // The time of the ticks that grabbed, per grab.
  state.counters["ms_per_grab"] = benchmark::Counter(grabbed ? grabbingMs / grabbed : 0.0);
  state.counters["grabbed_share"] =
      benchmark::Counter(static_cast<double>(grabbed) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GrabOfADrawnPage)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(60);

void BM_SoundChunk(benchmark::State& state) {
  std::vector<float> samples(2048);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 100.0f;
  const QString message =
      "abc12345:" + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(samples.data()),
                                                   8192)
                                            .toBase64());
  browser::PageAudioMixer mixer("web");
  AudioRing ring(2, 48000);
  std::vector<float> sink(2048);
  std::int64_t now = 0;
  for (auto _ : state) {
    mixer.handle(message, now++, &ring);
    ring.read(sink.data(), 1024);
  }
  // Seconds per chunk / (1,024 / 48,000 s) x 100.
  state.counters["percent_of_chunk"] = benchmark::Counter(
      1024.0 / 48000.0 / 100.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoundChunk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks<QApplication>(argc, argv); }
