// The shared main of the benchmarks that draw with OpenGL: an OpenGL 3.3
// core default surface with shared contexts, a QGuiApplication (or the
// application class given, such as QApplication for widgets), then the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <chrono>
#include <memory>
#include <string>

#include "bench_main.h"
#include "render/gpu/gl_gpu.h"

namespace brv::bench {

// Shared contexts and an OpenGL 3.3 core default surface, before the
// application is made.
inline void useGlSurfaceDefaults() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
}

// `minTime` as runBenchmarks takes it.
template <typename App = QGuiApplication>
int runGlBenchmarks(int argc, char** argv, double minTime = 0) {
  useGlSurfaceDefaults();
  return runBenchmarks<App>(argc, argv, minTime);
}

// An OpenGL device made the process's device; null, with the benchmark
// marked skipped, when none can be made.
inline std::unique_ptr<GlGpu> useGlDevice(benchmark::State& state) {
  std::string error;
  std::unique_ptr<GlGpu> device = GlGpu::make(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  setGpu(device.get());
  return device;
}

inline void releaseGlDevice(std::unique_ptr<GlGpu> device) {
  setGpu(nullptr);
  device->release();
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
