// Eight quarter-size layers over a 1080p background, each layer a fresh
// 960x540 RGBA frame every frame, with one asynchronous read-back of the
// program per frame, drawn three ways in one run:
// - the compositor on the OpenGL device (no render thread: `post` draws);
// - a bare-draw program making the same uploads, quads and read-back
//   straight on the same device (goal: the compositor within 1.3 times it);
// - ffmpeg's CPU filtergraph of the same sizes and positions (`color`
//   sources, eight chained `overlay=format=rgb`, 300 frames, `-f null -`;
//   goal: the compositor at least 5 times faster).
// The counters give milliseconds per frame and the two ratios. Needs a
// display and ffmpeg on the PATH:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/compositor_layers_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/compositor/conversion_plan.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080, kLayerW = 960, kLayerH = 540, kLayers = 8;
constexpr int kFramesPerRound = 60;
constexpr int kFfmpegFrames = 300;

// Where layer i sits: four columns, two rows, overlapping; pan 1 moves the
// centre by half the output.
double panXOf(int i) { return -0.5 + (i % 4) / 3.0; }
double panYOf(int i) { return i < 4 ? 0.5 : -0.5; }
// The layer's top-left corner in output pixels (rows from the top).
int leftOf(int i) { return static_cast<int>(std::lround(kW / 2 * (1 + panXOf(i)) - kLayerW / 2)); }
int topOf(int i) { return static_cast<int>(std::lround(kH / 2 * (1 - panYOf(i)) - kLayerH / 2)); }

// Two pictures per layer, alternated, so that every frame uploads fresh
// pixels without the benchmark spending its time writing them.
struct Pictures {
  std::vector<std::vector<std::uint8_t>> layer[kLayers];
  std::vector<std::uint8_t> background;

  Pictures() {
    for (int i = 0; i < kLayers; ++i)
      for (int k = 0; k < 2; ++k) {
        std::vector<std::uint8_t> p(static_cast<size_t>(kLayerW) * kLayerH * 4);
        for (size_t j = 0; j < p.size(); ++j) p[j] = static_cast<std::uint8_t>(j * (3 + i + k));
        for (size_t j = 3; j < p.size(); j += 4) p[j] = 255;
        layer[i].push_back(std::move(p));
      }
    // Opaque grey, as ffmpeg's background colour.
    background.assign(static_cast<size_t>(kW) * kH * 4, 40);
    for (size_t j = 3; j < background.size(); j += 4) background[j] = 255;
  }
  const std::uint8_t* of(int i, std::int64_t frame) const {
    return layer[i][static_cast<size_t>(frame % 2)].data();
  }
};

std::shared_ptr<const VideoFrame> frameOver(const std::uint8_t* pixels, int w, int h) {
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = w;
  f->height = h;
  f->data[0] = const_cast<std::uint8_t*>(pixels);
  f->stride[0] = w * 4;
  return f;
}

// The bytes read back: counted, and the last picture kept while `keep` is set.
struct ReadBacks {
  void delivered(const QByteArray& b) {
    bytes += b.size();
    if (keep) last = QByteArray(b.constData(), b.size());
  }
  qsizetype bytes = 0;
  bool keep = false;
  QByteArray last;
};

// Whether two pictures agree within one step per channel.
bool samePicture(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))) > 1) return false;
  return true;
}

// The compositor's frames: a background input carrying the eight layer
// inputs, shown on the program.
class CompositorFrames : public ReadBacks {
 public:
  explicit CompositorFrames(const Pictures& pictures) : pictures_(pictures) {
    comp_.init(nullptr);
    comp_.setOutputSize(kW, kH);
    InputState bg;
    bg.key = "bg";
    bg.type = "Image";
    for (int i = 0; i < kLayers; ++i) {
      InputState layer;
      layer.key = "layer" + std::to_string(i);
      layer.type = "Image";
      bg.layers[static_cast<size_t>(i)].input = layer.key;
      Position& p = bg.layers[static_cast<size_t>(i)].position;
      p.zoom = 0.5;
      p.panX = panXOf(i);
      p.panY = panYOf(i);
      inputs_.push_back(layer);
    }
    inputs_.insert(inputs_.begin(), bg);
  }
  void frame() {
    ++n_;
    auto state = std::make_shared<FrameState>();
    state->fps = 60;
    state->inputs = inputs_;
    for (size_t i = 0; i < inputs_.size(); ++i) state->index[inputs_[i].key] = i;
    SourceSnap& bg = state->sources["bg"];
    bg.frame = background_;
    bg.generation = 1;
    for (int i = 0; i < kLayers; ++i) {
      SourceSnap& s = state->sources["layer" + std::to_string(i)];
      s.frame = frameOver(pictures_.of(i, n_), kLayerW, kLayerH);
      s.generation = static_cast<std::uint64_t>(n_);
    }
    FramePlan plan;
    plan.main.active = "bg";
    plan.state = std::move(state);
    comp_.post(std::move(plan));
    // The read-back goes with the next frame's work and is delivered once
    // the GPU has finished it.
    gpu()->readBack(comp_.programTarget().tex, [this](const QByteArray& b) { delivered(b); });
  }
  void drain() { gpu()->submit(true); }

 private:
  const Pictures& pictures_;
  render::Compositor comp_;
  std::vector<InputState> inputs_;
  std::shared_ptr<const VideoFrame> background_ =
      frameOver(pictures_.background.data(), kW, kH);
  std::int64_t n_ = 0;
};

// The same picture drawn straight on the device by the least a correct
// program does with these frames: the layers uploaded into their textures;
// a target cleared to opaque black; the background and the eight layers
// blended over it, each a quad whose draw takes its straight-alpha colour to
// premultiplied and reads its rows top first, as the compositor must; one
// read-back.
class BareFrames : public ReadBacks {
 public:
  explicit BareFrames(const Pictures& pictures) : pictures_(pictures) {
    Gpu* device = gpu();
    background_ = device->createTexture(kW, kH, TexFormat::RGBA8, false);
    device->upload(background_, pictures.background.data(), kW * 4, {});
    for (GpuTex*& t : layers_) t = device->createTexture(kLayerW, kLayerH, TexFormat::RGBA8, false);
    target_.create(kW, kH, TexFormat::RGBA8);
  }
  ~BareFrames() {
    Gpu* device = gpu();
    device->destroyTexture(background_);
    for (GpuTex*& t : layers_) device->destroyTexture(t);
    target_.dispose();
  }
  void frame() {
    ++n_;
    Gpu* device = gpu();
    for (int i = 0; i < kLayers; ++i)
      device->upload(layers_[i], pictures_.of(i, n_), kLayerW * 4, {});
    device->beginPass(target_, true, 0, 0, 0, 1);
    draw(background_, render::geometry::rectMatrix(0, 0, kW, kH, kW, kH), kW, kH);
    for (int i = 0; i < kLayers; ++i)
      // Target rows are stored bottom first: a layer `top` pixels from the top.
      draw(layers_[i],
           render::geometry::rectMatrix(leftOf(i), kH - topOf(i) - kLayerH, kLayerW, kLayerH, kW, kH),
           kLayerW, kLayerH);
    device->readBack(target_.tex, [this](const QByteArray& b) { delivered(b); });
    device->submit(false);
  }
  void drain() { gpu()->submit(true); }

 private:
  // One straight-alpha RGBA picture, rows top first, blended over the pass
  // one texel per pixel: the Blit program premultiplies its single sample.
  static void draw(GpuTex* picture, const Mat3& matrix, int width, int height) {
    Gpu::Quad quad;
    quad.matrix = matrix;
    quad.uvRect = {0, 1, 1, 0};
    render::BlitBlock block;
    block.sizePx = {float(width), float(height)};
    block.source = render::kStraightAlpha | render::kTexelAligned;
    gpu()->draw(Prog::Blit, quad, &block, sizeof(block), &picture, 1, true, nullptr);
  }

  const Pictures& pictures_;
  GpuTex* background_ = nullptr;
  GpuTex* layers_[kLayers] = {};
  RenderTarget target_;
  std::int64_t n_ = 0;
};

// ffmpeg's filtergraph of the same sizes and positions; milliseconds per
// frame including its start, or a negative value when it did not run.
double ffmpegMsPerFrame() {
  std::string cmd = "ffmpeg -v error -nostdin -f lavfi -i color=c=0x282828:s=1920x1080:r=60";
  const char* colours[kLayers] = {"red", "green", "blue", "yellow", "cyan", "magenta", "white", "orange"};
  for (const char* colour : colours)
    cmd += std::string(" -f lavfi -i color=c=") + colour + ":s=960x540:r=60";
  std::string graph;
  for (int i = 0; i < kLayers; ++i) {
    graph += (i == 0 ? std::string("[0:v]") : "[v" + std::to_string(i) + "]") + "[" +
             std::to_string(i + 1) + ":v]overlay=x=" + std::to_string(leftOf(i)) +
             ":y=" + std::to_string(topOf(i)) + ":format=rgb";
    if (i + 1 < kLayers) graph += "[v" + std::to_string(i + 1) + "];";
  }
  cmd += " -filter_complex \"" + graph + "\" -frames:v " + std::to_string(kFfmpegFrames) +
         " -f null - >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int status = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  if (status != 0) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count() / kFfmpegFrames;
}

template <typename Frames>
double roundMs(Frames& frames) {
  return bench::roundMs(frames, kFramesPerRound);
}

void BM_EightLayersCompositorBareAndFfmpeg(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    const Pictures pictures;
    CompositorFrames compositor(pictures);
    BareFrames bare(pictures);
    // The first round makes the targets and buffers, and shows that both
    // draw the same picture in their last frame.
    compositor.keep = bare.keep = true;
    roundMs(compositor);
    roundMs(bare);
    compositor.keep = bare.keep = false;
    if (!samePicture(compositor.last, bare.last)) state.SkipWithError("pictures differ");
    double compositorMs = 0, bareMs = 0;
    int frames = 0;
    for (auto _ : state) {
      // Rounds alternate so that both see the same machine load.
      compositorMs += roundMs(compositor);
      bareMs += roundMs(bare);
      frames += kFramesPerRound;
    }
    const double ffmpegMs = ffmpegMsPerFrame();
    const qsizetype want = qsizetype(frames + kFramesPerRound) * kW * kH * 4;  // with the first round
    if (compositor.bytes != want || bare.bytes != want) state.SkipWithError("read-back missing");
    state.counters["compositor_ms"] = compositorMs / frames;
    state.counters["bare_ms"] = bareMs / frames;
    state.counters["ffmpeg_ms"] = ffmpegMs;
    state.counters["compositor_over_bare"] = compositorMs / bareMs;
    state.counters["ffmpeg_over_compositor"] = ffmpegMs > 0 ? ffmpegMs / (compositorMs / frames) : 0;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_EightLayersCompositorBareAndFfmpeg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
