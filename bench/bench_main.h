// The shared main of the benchmarks: an application object of the class
// given (QCoreApplication unless the benchmark needs more), then the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace brv::bench {

template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv) {
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace brv::bench
