// The main window's costs: a refresh with 100 inputs that changes nothing,
// against the 16.7 ms period of a 60 fps frame (target under 3 %), and one
// paint of a monitor view drawing a 1080p texture at monitor size against a
// plain clear of the same target (target under 3x). Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/main_window_bench
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/store.h"
#include "gl_bench_main.h"
#include "ui/main_window.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"

namespace {

using namespace brv;

class BenchView : public GLView {
 public:
  using GLView::GLView;
  using GLView::paintGL;
};

void fillProduction(int inputs) {
  Store::get().production = ProductionState();
  for (int i = 0; i < inputs; ++i) {
    InputState in;
    in.key = "in" + std::to_string(i);
    in.number = i + 1;
    in.type = "Colour";
    in.title = "Colour " + std::to_string(i + 1);
    Store::get().production.inputs.push_back(in);
  }
}

void BM_RefreshUnchanged100Inputs(benchmark::State& state) {
  fillProduction(100);
  MainWindow window;
  window.show();
  QCoreApplication::processEvents();
  window.refresh();
  double ms = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    window.refresh();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  const double perRefresh = ms / std::max<std::int64_t>(1, n);
  state.counters["refresh_ms"] = perRefresh;
  state.counters["of_60fps_frame_pct"] = 100.0 * perRefresh / (1000.0 / 60.0);
  std::printf("refresh with 100 inputs, nothing changed: %.4f ms = %.2f %% of a 60 fps frame\n",
              perRefresh, 100.0 * perRefresh / (1000.0 / 60.0));
}
BENCHMARK(BM_RefreshUnchanged100Inputs)->Unit(benchmark::kMicrosecond);

// One paint of a monitor-sized view against a clear of its own target.
void BM_ViewPaintAgainstClear(benchmark::State& state) {
  GLuint texture = 0;
  // One 1080p texture of the shared context group is every view's copy.
  monitorDisplaySource() = [&texture](const ViewKind&, int, int) {
    return DisplayTexture{texture, 1920, 1080, texture != 0};
  };
  ViewKind kind;
  BenchView view(kind, 1, nullptr);
  view.resize(640, 360);
  view.show();
  QCoreApplication::processEvents();
  view.makeCurrent();
  QOpenGLExtraFunctions* f = view.context()->extraFunctions();
  f->glGenTextures(1, &texture);
  f->glBindTexture(GL_TEXTURE_2D, texture);
  std::vector<std::uint8_t> pixels(1920 * 1080 * 4, 128);
  f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.data());
  const auto timed = [&](const std::function<void()>& draw, int rounds) {
    f->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    draw();
    f->glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) draw();
    f->glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
               .count() / rounds;
  };
  double paint = 0, clear = 0;
  for (auto _ : state) {
    paint = timed([&] { view.paintGL(); }, 200);
    clear = timed(
        [&] {
          f->glClearColor(0, 0, 0, 1);
          f->glClear(GL_COLOR_BUFFER_BIT);
        },
        200);
  }
  state.counters["paint_ms"] = paint;
  state.counters["clear_ms"] = clear;
  state.counters["paint_over_clear"] = paint / std::max(clear, 1e-6);
  std::printf("view paint of a 1080p texture at 640x360: %.4f ms, clear: %.4f ms, ratio %.2f\n",
              paint, clear, paint / std::max(clear, 1e-6));
  f->glDeleteTextures(1, &texture);
  view.doneCurrent();
  monitorDisplaySource() = {};
}
BENCHMARK(BM_ViewPaintAgainstClear)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks<QApplication>(argc, argv); }
