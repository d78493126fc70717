// The shared main of the benchmarks that draw with OpenGL: an OpenGL 3.3
// core default surface with shared contexts, a QGuiApplication, then the
// registered benchmarks. Benchmarks of widgets pass QApplication as `App`.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <chrono>

namespace brv::bench {

template <class App = QGuiApplication>
int runGlBenchmarks(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Milliseconds to draw `count` frames of `frames` and wait for them.
template <typename Frames>
double roundMs(Frames& frames, int count) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) frames.frame();
  frames.drain();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace brv::bench
