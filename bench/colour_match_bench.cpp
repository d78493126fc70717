// Colour chart matching's costs against what the window already pays, in
// the same run:
// - findChart on a painted 1920x1080 still plus a worst-case fit (five
//   attempts of a noisy matrix) against one read-back of a 1920x1080 view
//   of the compositor (goal: at most 3x, and under half of the 240 ms a
//   still's capture takes);
// - cubeLut(33) against a plain snprintf loop writing 35,937 lines of three
//   numbers (goal: at most 1.5x).
// Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/colour_match_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/workspace/chart_still.h"
#include "engine/sources/video_frame.h"
#include "gl_bench_main.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "workspace/colourmatch/detect.h"
#include "workspace/colourmatch/solve.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A camera whose colours cross over strongly: the fitted matrix amplifies
// noise, so the fit makes all five attempts.
std::vector<cm::Rgb> crossedCamera(const cm::Chart& chart) {
  std::vector<cm::Rgb> out;
  for (const cm::Rgb& t : cm::chartTarget(chart)) {
    const cm::Rgb l = cm::toLinear(t);
    const double y = cm::luminance(l);
    out.push_back(cm::toVideo(cm::Rgb{0.35 * l[0] + 0.65 * y, 0.35 * l[1] + 0.65 * y, 0.35 * l[2] + 0.65 * y}));
  }
  return out;
}

void BM_FindAndSolveAgainstReadView(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  const cm::Chart& chart = *cm::chart("ColorCheckerClassic");
  test::ChartScene scene;
  scene.pitch = 100;
  scene.angle = 0.1;
  scene.noise = 0.01;
  const cm::Image still = test::paintChart(chart, scene);
  const std::vector<cm::Rgb> crossed = crossedCamera(chart);
  {
    // The compositor with a 1080p still on the program, drawn without a
    // render thread.
    std::vector<std::uint8_t> pixels(std::size_t(kW) * kH * 4, 128);
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::Rgba;
    f->width = kW;
    f->height = kH;
    f->data[0] = pixels.data();
    f->stride[0] = kW * 4;
    InputState input;
    input.key = "still";
    input.type = "Image";
    auto frameState = std::make_shared<FrameState>();
    frameState->fps = 60;
    frameState->inputs = {input};
    frameState->index["still"] = 0;
    frameState->sources["still"].frame = f;
    frameState->sources["still"].generation = 1;
    render::Compositor comp;
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
    FramePlan plan;
    plan.main.active = "still";
    plan.state = frameState;
    comp.post(std::move(plan));
    Compositor::Bytes bytes;
    comp.readView(ViewKind{}, kW, kH, bytes);  // first targets and buffers
    double readMs = 0, findMs = 0, solveMs = 0;
    int rounds = 0, found = 0, attemptsOk = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      bytes.clear();
      if (!comp.readView(ViewKind{}, kW, kH, bytes)) state.SkipWithError("no read-back");
      readMs += msSince(t0);
      t0 = std::chrono::steady_clock::now();
      cm::Corners corners{};
      found += cm::findChart(still, chart, corners);
      findMs += msSince(t0);
      t0 = std::chrono::steady_clock::now();
      const cm::SolveResult fit = cm::solve(chart, crossed, cm::chartTarget(chart), {}, {});
      solveMs += msSince(t0);
      attemptsOk += fit.ok;
      ++rounds;
    }
    state.counters["readView_ms"] = readMs / rounds;
    state.counters["findChart_ms"] = findMs / rounds;
    state.counters["solve_ms"] = solveMs / rounds;
    state.counters["find_solve_over_read"] = (findMs + solveMs) / readMs;
    state.counters["find_solve_share_of_240ms"] = (findMs + solveMs) / rounds / 240.0;
    state.counters["found"] = static_cast<double>(found) / rounds;
    state.counters["fit_ok"] = static_cast<double>(attemptsOk) / rounds;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_FindAndSolveAgainstReadView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CubeAgainstSnprintf(benchmark::State& state) {
  cm::Transform t;
  t.matrix = {0.9, 0.08, 0.02, 0.05, 0.9, 0.05, 0.02, 0.1, 0.88};
  double cubeMs = 0, plainMs = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const std::string text = cm::cubeLut(t, 33, "Cam 1 chart match");
    cubeMs += msSince(t0);
    bytes += text.size();
    t0 = std::chrono::steady_clock::now();
    std::string plain;
    plain.reserve(35937 * 28);
    char line[96];
    for (int i = 0; i < 35937; ++i) {
      const double v = i / 35936.0;
      const int n = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", v, 1.0 - v, v * 0.5);
      plain.append(line, static_cast<std::size_t>(n));
    }
    plainMs += msSince(t0);
    bytes += plain.size();
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["cubeLut_ms"] = cubeMs / state.iterations();
  state.counters["snprintf_ms"] = plainMs / state.iterations();
  state.counters["cube_over_snprintf"] = cubeMs / plainMs;
}
BENCHMARK(BM_CubeAgainstSnprintf)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
