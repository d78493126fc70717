// The Merge transition against a Fade between the same two inputs, each a
// 1080p background carrying four quarter-size layers of the same four
// inputs placed differently, drawn in one run on the OpenGL device (no
// render thread: `post` draws, so the time is the render thread's). The
// transition position moves every frame. Counters: milliseconds per frame
// for each and their ratio (goal: Merge within 1.5 times Fade).
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/compositor_merge_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <chrono>
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "state/vocab/picture_tables.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080, kLayers = 4, kFramesPerRound = 10;

std::shared_ptr<const VideoFrame> solidFrame(int w, int h, std::uint8_t shade) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 4, shade);
  for (size_t j = 3; j < pixels->size(); j += 4) (*pixels)[j] = 255;
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = w;
  f->height = h;
  f->data[0] = pixels->data();
  f->stride[0] = w * 4;
  f->owner = pixels;
  return f;
}

class TransitionFrames {
 public:
  TransitionFrames() {
    comp_.init(nullptr);
    comp_.setOutputSize(kW, kH);
    auto state = std::make_shared<FrameState>();
    state->fps = 60;
    auto add = [&](const std::string& key, int w, int h, std::uint8_t shade) -> InputState& {
      InputState in;
      in.key = key;
      in.type = "Image";
      state->index[key] = state->inputs.size();
      state->inputs.push_back(in);
      SourceSnap& snap = state->sources[key];
      snap.frame = solidFrame(w, h, shade);
      snap.generation = 1;
      return state->inputs.back();
    };
    for (int i = 0; i < kLayers; ++i) add("layer" + std::to_string(i), 960, 540, 40 * (i + 1));
    for (const char* key : {"a", "b"}) {
      InputState& in = add(key, kW, kH, key[0] == 'a' ? 20 : 220);
      for (int i = 0; i < kLayers; ++i) {
        LayerState& layer = in.layers[static_cast<size_t>(i)];
        layer.input = "layer" + std::to_string(i);
        layer.position.zoom = key[0] == 'a' ? 0.5 : 0.3;
        layer.position.panX = (i % 2 ? 0.5 : -0.5) * (key[0] == 'a' ? 1 : -0.8);
        layer.position.panY = (i < 2 ? 0.5 : -0.5) * (key[0] == 'a' ? 1 : 0.6);
        layer.border.thickness = 4;
      }
    }
    state_ = state;
  }
  void frame(int effect) {
    ++n_;
    FramePlan plan;
    plan.main.active = "a";
    TransitionPlan t;
    t.from = "a";
    t.to = "b";
    t.effectIndex = effect;
    t.position = static_cast<double>(n_ % 100) / 100.0;
    plan.main.transition = t;
    plan.state = state_;
    comp_.post(std::move(plan));
  }
  double roundMs(int effect) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) frame(effect);
    gpu()->submit(true);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
  }

 private:
  render::Compositor comp_;
  std::shared_ptr<const FrameState> state_;
  std::int64_t n_ = 0;
};

void BM_MergeAgainstFade(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    TransitionFrames frames;
    const int merge = effectIndex("Merge"), fade = effectIndex("Fade");
    frames.roundMs(merge);  // first conversions and targets
    frames.roundMs(fade);
    double mergeMs = 0, fadeMs = 0;
    int count = 0;
    for (auto _ : state) {
      // Rounds alternate so that both see the same machine load.
      mergeMs += frames.roundMs(merge);
      fadeMs += frames.roundMs(fade);
      count += kFramesPerRound;
    }
    state.counters["merge_ms"] = mergeMs / count;
    state.counters["fade_ms"] = fadeMs / count;
    state.counters["merge_over_fade"] = mergeMs / fadeMs;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_MergeAgainstFade)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
