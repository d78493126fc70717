// The main window's costs: a refresh with 100 inputs that changes nothing,
// against the 16.7 ms period of a 60 fps frame (target under 3 %), and one
// paint of a monitor view drawing a 1080p texture at monitor size against a
// plain clear of the same target (target under 3x). Run under Xvfb, on the
// xcb platform (not QT_QPA_PLATFORM=offscreen, where the view cannot draw):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/main_window_bench
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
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
  MainWindow window(Engine::get());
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

// One paint of a monitor-sized view against a clear of its own target. Both
// arms draw into the view's framebuffer and wait for every round to finish
// (glFinish), so each figure is the work of one whole frame, not the cost of
// queuing commands that a software renderer would merge or defer.
void BM_ViewPaintAgainstClear(benchmark::State& state) {
  // Qt's raster-only platforms cannot compose an OpenGL widget (showing one
  // there crashes inside Qt): refuse before making the view.
  const QString platform = QGuiApplication::platformName();
  for (const char* rasterOnly : {"offscreen", "minimal", "linuxfb", "vnc"}) {
    if (platform != QLatin1String(rasterOnly)) continue;
    const std::string why = "the monitor view needs a windowing platform with OpenGL, not \"" +
                            platform.toStdString() +
                            "\": run under xvfb-run without QT_QPA_PLATFORM=offscreen";
    std::printf("%s\n", why.c_str());
    state.SkipWithError(why.c_str());
    return;
  }
  // The production picture is one 1080p texture of the shared context group.
  // As the compositor does, the display source hands out a copy of it made
  // at the size the view asks for (made before the timing: the compositor
  // draws it on its own thread); `direct` hands out the 1080p texture
  // itself, for the figure of a view sampling the full picture.
  GLuint production = 0, copy = 0;
  QSize copySize;
  bool direct = false;
  monitorDisplaySource() = [&](const ViewKind&, int width, int height) {
    if (!direct && copy && QSize(width, height) == copySize)
      return DisplayTexture{copy, copySize.width(), copySize.height(), true};
    return DisplayTexture{production, 1920, 1080, production != 0};
  };
  ViewKind kind;
  BenchView view(Engine::get(), kind, 1, nullptr);
  view.resize(640, 360);
  view.show();
  QCoreApplication::processEvents();
  if (!view.isValid() || !view.context()) {
    std::printf("the monitor view has no OpenGL context\n");
    state.SkipWithError("the monitor view has no OpenGL context");
    monitorDisplaySource() = {};
    return;
  }
  view.makeCurrent();
  QOpenGLExtraFunctions* f = view.context()->extraFunctions();
  std::vector<std::uint8_t> pixels(1920 * 1080 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 / 5);
  f->glGenTextures(1, &production);
  f->glBindTexture(GL_TEXTURE_2D, production);
  f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1920, 1080, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.data());
  const qreal dpr = view.devicePixelRatioF();
  copySize = QSize(int(std::lround(dpr * view.width())), int(std::lround(dpr * view.height())));
  f->glGenTextures(1, &copy);
  f->glBindTexture(GL_TEXTURE_2D, copy);
  f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, copySize.width(), copySize.height(), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  GLuint framebuffers[2] = {0, 0};
  f->glGenFramebuffers(2, framebuffers);
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  f->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, production, 0);
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  f->glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy, 0);
  f->glBlitFramebuffer(0, 0, 1920, 1080, 0, 0, copySize.width(), copySize.height(),
                       GL_COLOR_BUFFER_BIT, GL_LINEAR);
  f->glDeleteFramebuffers(2, framebuffers);

  f->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
  f->glViewport(0, 0, copySize.width(), copySize.height());
  const auto paint = [&] { view.paintGL(); };
  const auto paintDirect = [&] {
    direct = true;
    view.paintGL();
    direct = false;
  };
  const auto clearTarget = [&] {
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
  };
  const auto once = [&](const auto& draw) {
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    f->glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
  };
  // The arms alternate round by round, so a busy machine slows them alike;
  // the medians drop the rounds another process interrupted.
  double paintMs = 0, directMs = 0, clearMs = 0;
  for (auto _ : state) {
    once(paint);
    once(paintDirect);
    once(clearTarget);
    std::vector<double> paints, directs, clears;
    for (int i = 0; i < 300; ++i) {
      paints.push_back(once(paint));
      directs.push_back(once(paintDirect));
      clears.push_back(once(clearTarget));
    }
    paintMs = bench::median(paints);
    directMs = bench::median(directs);
    clearMs = bench::median(clears);
  }
  clearMs = std::max(clearMs, 1e-6);
  state.counters["paint_ms"] = paintMs;
  state.counters["clear_ms"] = clearMs;
  state.counters["paint_over_clear"] = paintMs / clearMs;
  state.counters["direct_over_clear"] = directMs / clearMs;
  std::printf(
      "view paint at 640x360 of the 1080p picture's monitor copy: %.4f ms, clear: %.4f ms, "
      "ratio %.2f (sampling the 1080p texture itself: %.4f ms, ratio %.2f)\n",
      paintMs, clearMs, paintMs / clearMs, directMs, directMs / clearMs);
  f->glDeleteTextures(1, &production);
  f->glDeleteTextures(1, &copy);
  view.doneCurrent();
  monitorDisplaySource() = {};
}
BENCHMARK(BM_ViewPaintAgainstClear)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks<QApplication>(argc, argv); }
