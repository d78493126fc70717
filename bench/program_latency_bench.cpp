// How late the program output is, in frames: a 1080p input whose picture
// changes every frame is put on the program, the compositor draws a frame
// each period (50 fps, paced in real time as the render thread is), and the
// outputs' capture of the program in NV12 (the recordings' and streams'
// format) is taken once a period as the outputs take it: every picture that
// arrived since the last take, each with its age. Each picture's grey level
// says which input frame it shows, so the figure is the number of frames
// from the period an input's frame was drawn in to the period the outputs
// had it (the encoders' own delay comes after it, and an input's frame
// waits for the next period to be drawn, up to one more frame). Printed:
// the smallest, median and largest such delay over 10 s and the share of
// frames that reached the outputs. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/program_latency_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/sources/video_frame.h"
#include "gl_bench_main.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFps = 50;
constexpr int kFrames = 10 * kFps;
// Grey levels far enough apart to be told apart after the NV12 conversion;
// a picture older than kLevels frames is never handed out.
constexpr int kLevels = 60;
constexpr int kStep = 3;

int greyOf(std::int64_t frame) { return 20 + kStep * static_cast<int>(frame % kLevels); }

// The limited-range luma of a grey level.
double lumaOf(int grey) { return 16.0 + 219.0 * grey / 255.0; }

// The input frame among the last kLevels before `now` whose luma is nearest
// to `luma`.
std::int64_t frameShowing(double luma, std::int64_t now) {
  std::int64_t best = now;
  double nearest = 1e9;
  for (std::int64_t back = 0; back < kLevels && now - back >= 0; ++back) {
    const double d = std::abs(lumaOf(greyOf(now - back)) - luma);
    if (d < nearest) {
      nearest = d;
      best = now - back;
    }
  }
  return best;
}

// The program: one input, a new picture each frame.
class Program {
 public:
  Program() {
    state_ = std::make_shared<FrameState>();
    state_->fps = kFps;
    InputState input;
    input.key = "camera";
    input.type = "Image";
    state_->index["camera"] = 0;
    state_->inputs.push_back(input);
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  // Draws the program frame that shows input frame `n`.
  void post(std::int64_t n) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kW) * kH * 4);
    const auto grey = static_cast<std::uint8_t>(greyOf(n));
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
      (*pixels)[i] = (*pixels)[i + 1] = (*pixels)[i + 2] = grey;
      (*pixels)[i + 3] = 255;
    }
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::Rgba;
    f->width = kW;
    f->height = kH;
    f->data[0] = pixels->data();
    f->stride[0] = kW * 4;
    f->owner = pixels;
    SourceSnap& snap = state_->sources["camera"];
    snap.frame = std::move(f);
    ++snap.generation;
    snap.paused = false;
    FramePlan plan;
    plan.main.active = "camera";
    plan.state = state_;
    comp.post(std::move(plan));
  }

  render::Compositor comp;

 private:
  std::shared_ptr<FrameState> state_;
};

void BM_ProgramToTheOutputs(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  std::vector<int> delays;
  int frames = 0;
  {
    Program program;
    const auto period = std::chrono::microseconds(1'000'000 / kFps);
    for (auto _ : state) {
      auto due = std::chrono::steady_clock::now();
      for (std::int64_t n = 0; n < kFrames; ++n) {
        // The outputs' take at the start of period n, then the frame of
        // the period.
        program.comp.captureAll("outputs", ViewKind{}, kW, kH, CaptureFormat::Nv12,
                                [&](Compositor::Bytes& bytes, int) {
                                  if (bytes.empty() || n < kLevels) return;
                                  // The centre's luma.
                                  const double luma = bytes[std::size_t(kH / 2) * kW + kW / 2];
                                  delays.push_back(static_cast<int>(n - frameShowing(luma, n)));
                                });
        program.post(n);
        ++frames;
        due += period;
        std::this_thread::sleep_until(due);
      }
      gpu()->submit(true);
      program.comp.releaseCapture("outputs");
    }
  }
  bench::releaseGlDevice(std::move(device));
  if (delays.empty()) {
    state.SkipWithError("no capture reached the outputs");
    return;
  }
  std::sort(delays.begin(), delays.end());
  const int least = delays.front(), median = delays[delays.size() / 2], most = delays.back();
  state.counters["least_frames"] = least;
  state.counters["median_frames"] = median;
  state.counters["most_frames"] = most;
  std::printf(
      "program to the outputs, 1080p%d: %d frames at least, %d median, %d at most "
      "(%zu pictures of %d frames)\n",
      kFps, least, median, most, delays.size(), frames - kLevels);
}
BENCHMARK(BM_ProgramToTheOutputs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
