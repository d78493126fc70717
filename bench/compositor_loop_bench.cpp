// The compositor's render loop on a Gpu that draws nothing:
// - BM_LoopCostPerFrame: the loop's own cost per frame (hand-over of a plan,
//   the cycle's decisions, an empty frame, one hook, the log entry), as
//   "share_of_60fps_period" (target below 0.01). Time is virtual, so no
//   waiting is measured.
// - BM_FrameIntervalP99: the real render thread fed 60 plans a second for
//   10 s; "p99_interval_periods" is the 99th percentile of the intervals
//   between finished frames in frame periods (target below 1.1).
// Run by hand: ./build/bench/compositor_loop_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "../tests/compositor/compositor_fakes.h"
#include "render/compositor/compositor.h"

namespace {

constexpr double kPeriod60Ms = 1000.0 / 60.0;

brv::FramePlan plan60() {
  brv::FramePlan p;
  auto state = std::make_shared<brv::FrameState>();
  state->fps = 60;
  p.state = state;
  return p;
}

void BM_LoopCostPerFrame(benchmark::State& st) {
  brv::test::RecordingGpu gpu;
  brv::setGpu(&gpu);
  {
    auto owned = std::make_unique<brv::test::VirtualClock>();
    brv::test::VirtualClock* clock = owned.get();
    brv::render::Compositor comp(std::move(owned));
    comp.init(nullptr);
    comp.startStepping();
    long long seen = 0;
    comp.addFrameHook([&](long long n, double) { seen = n; });
    const brv::FramePlan plan = plan60();
    for (auto _ : st) {
      clock->advanceMs(kPeriod60Ms);
      brv::FramePlan p = plan;
      comp.post(std::move(p));
      comp.step();
    }
    benchmark::DoNotOptimize(seen);
    comp.stopThread();
  }
  brv::setGpu(nullptr);
}

void BM_FrameIntervalP99(benchmark::State& st) {
  brv::test::RecordingGpu gpu;
  brv::setGpu(&gpu);
  for (auto _ : st) {
    std::vector<double> times;
    times.reserve(1000);
    std::mutex m;
    {
      brv::render::Compositor comp;
      comp.init(nullptr);
      comp.addFrameHook([&](long long, double) {
        const double now = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        std::lock_guard lock(m);
        times.push_back(now);
      });
      comp.startThread();
      const auto start = std::chrono::steady_clock::now();
      const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double, std::milli>(kPeriod60Ms));
      for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_until(start + i * period);
        comp.post(plan60());
      }
      comp.stopThread();
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < times.size(); ++i) intervals.push_back(times[i] - times[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    const double p99 = intervals.empty() ? 0 : intervals[intervals.size() * 99 / 100];
    st.counters["frames"] = static_cast<double>(times.size());
    st.counters["p99_interval_ms"] = p99;
    st.counters["p99_interval_periods"] = p99 / kPeriod60Ms;
    st.counters["max_interval_periods"] = intervals.empty() ? 0 : intervals.back() / kPeriod60Ms;
  }
  brv::setGpu(nullptr);
}

}  // namespace

BENCHMARK(BM_LoopCostPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameIntervalP99)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The share of the 60 fps period is printed beside the per-frame time.
  struct ShareReporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs)
        if (r.benchmark_name().find("LoopCost") != std::string::npos)
          std::printf("loop cost per frame: %.3f us = %.6f of the 60 fps period (target < 0.01)\n",
                      r.GetAdjustedRealTime(), r.GetAdjustedRealTime() / 1000.0 / kPeriod60Ms);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
