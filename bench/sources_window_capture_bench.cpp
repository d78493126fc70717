// Capturing a 1080p window as the window capture stream does (shared-memory
// read of its composite pixmap, opaque alpha, copy into a pooled frame)
// against the bare shared-memory read, in the same run; also as a share of
// a 60 fps frame period. Needs an X display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/sources_window_capture_bench
#include <benchmark/benchmark.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../tools/brv_probe_window/probe_window.h"
#include "sources/capture/x11_grabber.h"

namespace {

struct Setup {
  std::unique_ptr<brv::probe::ProbeWindow> window;
  xcb_connection_t* c = nullptr;
  xcb_pixmap_t pixmap = 0;
  std::unique_ptr<brv::x11::Grabber> grabber;

  bool open() {
    window = std::make_unique<brv::probe::ProbeWindow>("Bench", "BrvBench", 0, 0, 1920, 1080);
    if (!window->ok()) return false;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return false;
    xcb_composite_redirect_window(c, window->id(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    pixmap = xcb_generate_id(c);
    xcb_composite_name_window_pixmap(c, window->id(), pixmap);
    grabber = std::make_unique<brv::x11::Grabber>(c);
    return grabber->read(pixmap, 0, 0, 1920, 1080) != nullptr;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_BareShmRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(setup().grabber->read(setup().pixmap, 0, 0, 1920, 1080));
}
BENCHMARK(BM_BareShmRead)->Unit(benchmark::kMillisecond);

void BM_WindowCapture(benchmark::State& state) {
  for (auto _ : state) {
    auto frame = setup().grabber->grab(setup().pixmap, 24, 0, 0, 1920, 1080, 1920, 1080);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_WindowCapture)->Unit(benchmark::kMillisecond);

template <typename F>
double meanMs(int n, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!setup().open()) {
    std::fprintf(stderr, "needs an X display with MIT-SHM and Composite\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Interleaved rounds, so that both see the same machine load.
  double bare = 0, capture = 0;
  for (int round = 0; round < 5; ++round) {
    bare += meanMs(20, [] { setup().grabber->read(setup().pixmap, 0, 0, 1920, 1080); });
    capture += meanMs(20, [] {
      auto f = setup().grabber->grab(setup().pixmap, 24, 0, 0, 1920, 1080, 1920, 1080);
      benchmark::DoNotOptimize(f);
    });
  }
  bare /= 5;
  capture /= 5;
  std::printf("1080p bare SHM read:            %.3f ms\n", bare);
  std::printf("1080p capture (read+alpha+copy): %.3f ms\n", capture);
  std::printf("capture / bare read:             %.2fx (target <= 1.3x)\n", capture / bare);
  std::printf("share of a 60 fps period:        %.1f %%\n", capture / (1000.0 / 60) * 100);
  return 0;
}
