// The shared main of the benchmarks: an application object of the class
// given (QCoreApplication unless the benchmark needs more), then the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace brv::bench {

// Names what the benchmark does from now on in its progress lines, which
// come every 30 s on standard error (bench/support/bench_start.cpp).
void phase(const std::string& what);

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

// Runs the registered benchmarks. `minTime` (seconds, 0: the library's) is
// the executable's default least time of each benchmark: a
// --benchmark_min_time given on the command line takes its place, which a
// benchmark's own MinTime() would not let it do.
template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv, double minTime = 0) {
  std::vector<char*> args(argv, argv + argc);
  const bool given = std::any_of(args.begin() + (argc > 0 ? 1 : 0), args.end(), [](const char* a) {
    return std::strncmp(a, "--benchmark_min_time", 20) == 0;
  });
  std::string flag = "--benchmark_min_time=" + std::to_string(minTime);
  if (minTime > 0 && !given) args.insert(args.begin() + (argc > 0 ? 1 : 0), flag.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  App app(count, args.data());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  phase("the registered benchmarks (each prints its line when done)");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace brv::bench
