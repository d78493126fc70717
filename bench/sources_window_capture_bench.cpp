// Capturing a 1080p window as the window capture stream does (shared-memory
// read of its composite pixmap into a segment the published frame holds,
// alpha given by the frame's layout) against the bare shared-memory read,
// in the same run; also as a share of a 60 fps frame period, and the copy
// into a pooled frame with opaque alpha (the path taken when frames hold
// every segment) for reference. Needs an X display:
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
#include "engine/sources/video_frame.h"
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

// The newest frame stays held while the next is read, as a source's feed
// holds its current frame.
std::shared_ptr<brv::VideoFrame> held;

void capture() {
  held = setup().grabber->grab(setup().pixmap, 24, 0, 0, 1920, 1080, 1920, 1080);
  benchmark::DoNotOptimize(held);
}

void copyOpaque() {
  const std::uint8_t* pixels = setup().grabber->read(setup().pixmap, 0, 0, 1920, 1080);
  auto frame = brv::VideoFrame::allocate(brv::PixFmt::BgraPremultiplied, 1920, 1080);
  brv::x11::copyOpaque(pixels, 1920 * 4, frame->data[0], frame->stride[0], 1920, 1080);
  benchmark::DoNotOptimize(frame);
}

void BM_WindowCapture(benchmark::State& state) {
  for (auto _ : state) capture();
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
  double bare = 0, captured = 0, copied = 0;
  for (int round = 0; round < 5; ++round) {
    bare += meanMs(20, [] { setup().grabber->read(setup().pixmap, 0, 0, 1920, 1080); });
    captured += meanMs(20, capture);
    copied += meanMs(20, copyOpaque);
  }
  held.reset();
  bare /= 5;
  captured /= 5;
  copied /= 5;
  std::printf("1080p bare SHM read:              %.3f ms\n", bare);
  std::printf("1080p capture (held segment):     %.3f ms\n", captured);
  std::printf("capture / bare read:              %.2fx (target <= 1.3x)\n", captured / bare);
  std::printf("share of a 60 fps period:         %.1f %%\n", captured / (1000.0 / 60) * 100);
  std::printf("read + opaque copy (fallback):    %.3f ms (%.2fx)\n", copied, copied / bare);
  return 0;
}
