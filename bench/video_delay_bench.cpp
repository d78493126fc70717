// The cost of recording a video delay input: a 1080p program from a Colour
// input and a video delay input of 10 s (a 960x540 ring) drawn every frame
// on the OpenGL device, once recording and once with recording off, in
// alternating rounds. The difference per frame is the recording (one blit
// into the ring); `recording_share` gives it as a fraction of the 29.97 fps
// period (goal: under 0.05). Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/video_delay_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <chrono>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFramesPerRound = 60;

class DelayFrames {
 public:
  explicit DelayFrames(bool recording) {
    comp_.init(nullptr);
    comp_.setOutputSize(kW, kH);
    pixels_.assign(16 * 9 * 4, 200);
    auto state = std::make_shared<FrameState>();
    state->fps = 29.97;
    InputState colour, delay;
    colour.key = "c";
    colour.type = "Colour";
    delay.key = "vd";
    delay.type = "VideoDelay";
    delay.source.delaySeconds = 10;
    delay.source.params = json{{"delayRecording", recording}};
    state->index = {{"c", 0}, {"vd", 1}};
    state->inputs = {colour, delay};
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::Rgba;
    f->width = 16;
    f->height = 9;
    f->data[0] = pixels_.data();
    f->stride[0] = 16 * 4;
    state->sources["c"].frame = f;
    state_ = state;
  }
  void frame() {
    FramePlan plan;
    plan.main.active = "c";
    plan.viewInputs = {"vd"};
    plan.state = state_;
    comp_.post(std::move(plan));
  }
  void drain() { gpu()->submit(true); }

 private:
  render::Compositor comp_;
  std::vector<std::uint8_t> pixels_;
  std::shared_ptr<const FrameState> state_;
};

double roundMs(DelayFrames& frames) { return bench::roundMs(frames, kFramesPerRound); }

void BM_VideoDelayRecordingCost(benchmark::State& state) {
  std::string error;
  std::unique_ptr<GlGpu> device = GlGpu::make(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  setGpu(device.get());
  {
    DelayFrames recording(true), stopped(false);
    roundMs(recording);  // targets and the first ring slots
    roundMs(stopped);
    double recordingMs = 0, stoppedMs = 0;
    int frames = 0;
    for (auto _ : state) {
      recordingMs += roundMs(recording);
      stoppedMs += roundMs(stopped);
      frames += kFramesPerRound;
    }
    const double perFrame = (recordingMs - stoppedMs) / frames;
    state.counters["recording_ms"] = recordingMs / frames;
    state.counters["stopped_ms"] = stoppedMs / frames;
    state.counters["recording_cost_ms"] = perFrame;
    state.counters["recording_share"] = perFrame / (1000 / 29.97);
  }
  setGpu(nullptr);
  device->release();
}
BENCHMARK(BM_VideoDelayRecordingCost)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
