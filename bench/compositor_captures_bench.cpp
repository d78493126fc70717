// The render thread's cost of a 1080p capture in each format: a frame of
// the compositor (a still 1080p picture on the program, drawn by `post`
// without a render thread) with one capture slot recorded against the same
// frame with a plain RGBA read-back of the program at the same size, in
// the same run. The counters give milliseconds per frame and the ratio
// (goal: at most 1.3 for every format). BM_ThumbnailOfAnInput: a frame with
// a second 1080p input shown by a 320x180 OpenGL thumbnail that repaints on
// every other frame, its input view kept by a held interest and its copy
// drawn every frame ("interest", how the OpenGL monitor views kept theirs)
// against its copy asked for before each frame it repaints on ("asked"):
// input views drawn per frame and milliseconds per frame. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/compositor_captures_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFramesPerRound = 30;

const char* const kFormatNames[] = {"rgba", "bgra", "nv12", "uyvy", "bgra_opaque",
                                    "bgra_straight"};

// The program: one still picture, uploaded once.
class Program {
 public:
  Program() {
    pixels_.resize(std::size_t(kW) * kH * 4);
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::Rgba;
    f->width = kW;
    f->height = kH;
    f->data[0] = pixels_.data();
    f->stride[0] = kW * 4;
    InputState input;
    input.key = "still";
    input.type = "Image";
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    state_->inputs = {input};
    state_->index["still"] = 0;
    state_->sources["still"].frame = std::move(f);
    state_->sources["still"].generation = 1;
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void post() {
    FramePlan plan;
    plan.main.active = "still";
    plan.state = state_;
    comp.post(std::move(plan));
  }

  render::Compositor comp;

 private:
  std::vector<std::uint8_t> pixels_;
  std::shared_ptr<FrameState> state_;
};

// Frames with a plain read-back of the program; it goes with the next
// frame's work and is delivered once the GPU has finished it.
class PlainFrames {
 public:
  explicit PlainFrames(Program& program) : program_(program) {}
  void frame() {
    program_.post();
    gpu()->readBack(program_.comp.programTarget().tex,
                    [this](const QByteArray& b) { bytes += b.size(); });
  }
  void drain() { gpu()->submit(true); }

  qsizetype bytes = 0;

 private:
  Program& program_;
};

// Frames that record one capture slot: each frame takes what was delivered
// and keeps the slot recorded.
class CaptureFrames {
 public:
  CaptureFrames(Program& program, CaptureFormat format) : program_(program), format_(format) {}
  void frame() {
    take();
    program_.post();
  }
  // Takes the last deliveries and lets the slot go, so that the plain
  // frames after it record nothing more.
  void drain() {
    gpu()->submit(true);
    take();
    program_.comp.releaseCapture("bench");
  }

  int delivered = 0;

 private:
  void take() {
    program_.comp.captureAll("bench", ViewKind{}, kW, kH, format_,
                             [this](Compositor::Bytes&, int) { ++delivered; });
  }

  Program& program_;
  CaptureFormat format_;
};

void BM_CaptureAgainstPlainReadBack(benchmark::State& state) {
  const auto format = static_cast<CaptureFormat>(state.range(0));
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    Program program;
    PlainFrames plain(program);
    CaptureFrames capture(program, format);
    bench::roundMs(plain, kFramesPerRound);  // first conversions, targets and buffers
    bench::roundMs(capture, kFramesPerRound);
    plain.bytes = 0;
    capture.delivered = 0;
    double plainMs = 0, captureMs = 0;
    int frames = 0;
    for (auto _ : state) {
      // Rounds alternate so that both see the same machine load.
      captureMs += bench::roundMs(capture, kFramesPerRound);
      plainMs += bench::roundMs(plain, kFramesPerRound);
      frames += kFramesPerRound;
    }
    if (plain.bytes == 0 || capture.delivered == 0) state.SkipWithError("read-back missing");
    state.SetLabel(kFormatNames[state.range(0)]);
    state.counters["capture_ms"] = captureMs / frames;
    state.counters["plain_ms"] = plainMs / frames;
    state.counters["capture_over_plain"] = captureMs / plainMs;
    // Share of the frames whose capture reached the caller.
    state.counters["delivered"] = static_cast<double>(capture.delivered) / frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_CaptureAgainstPlainReadBack)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Two still 1080p inputs, "still" on the program and "cam" shown by a
// thumbnail.
class ThumbnailFrames {
 public:
  ThumbnailFrames(bool interest, int repaintEvery) : interest_(interest), every_(repaintEvery) {
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    for (const char* key : {"still", "cam"}) {
      auto& pixels = pixels_[state_->inputs.size()];
      pixels.resize(std::size_t(kW) * kH * 4);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * (state_->inputs.size() + 3));
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
      auto f = std::make_shared<VideoFrame>();
      f->format = PixFmt::Rgba;
      f->width = kW;
      f->height = kH;
      f->data[0] = pixels.data();
      f->stride[0] = kW * 4;
      InputState input;
      input.key = key;
      input.type = "Image";
      state_->index[key] = static_cast<int>(state_->inputs.size());
      state_->inputs.push_back(input);
      state_->sources[key].frame = std::move(f);
      state_->sources[key].generation = 1;
    }
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void frame() {
    ++frames;
    const ViewKind cam{ViewKind::kInput, "cam"};
    // The old view's copy was drawn on every frame; the view asks only
    // before the frames it repaints on.
    if (interest_ || frames % every_ == 0) comp.display(cam, 320, 180);
    FramePlan plan;
    plan.main.active = "still";
    if (interest_) plan.viewInputs = {"cam"};
    plan.state = state_;
    comp.post(std::move(plan));
    for (const std::string& view : comp.viewsDrawn()) inputViews += view.rfind("input:", 0) == 0;
  }
  void drain() { gpu()->submit(true); }

  render::Compositor comp;
  int frames = 0;
  int inputViews = 0;

 private:
  bool interest_;
  int every_;
  std::vector<std::uint8_t> pixels_[2];
  std::shared_ptr<FrameState> state_;
};

void BM_ThumbnailOfAnInput(benchmark::State& state) {
  const bool interest = state.range(0) == 0;
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    ThumbnailFrames show(interest, 2);
    bench::roundMs(show, kFramesPerRound);  // first conversions and targets
    show.frames = show.inputViews = 0;
    double ms = 0;
    for (auto _ : state) ms += bench::roundMs(show, kFramesPerRound);
    state.SetLabel(interest ? "interest" : "asked");
    state.counters["input_views_per_frame"] = double(show.inputViews) / show.frames;
    state.counters["ms_per_frame"] = ms / show.frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_ThumbnailOfAnInput)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
