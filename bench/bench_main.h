// The shared main of the benchmarks: an application object of the class
// given (QCoreApplication unless the benchmark needs more), then the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <vector>

namespace brv::bench {

// The middle value of a benchmark's rounds (the upper one of an even
// count); rounds another process interrupted fall to the ends.
inline double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The median time in ms of `rounds` calls of `body`, each given its round.
template <typename F>
double medianMs(int rounds, F&& body) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body(i);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  return median(times);
}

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
