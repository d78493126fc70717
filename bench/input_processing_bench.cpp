// The cost of an input's processing and effects at 1080p on the OpenGL
// device, with the GPU waited for after every round:
// - an input with every stage off, drawn as the compositor draws it,
//   against a plain Blit of the same full-frame quad (goal: within 1.1
//   times it); the whole Process chain with every stage off for reference;
// - the Process program with every stage on;
// - a 720x480 interlaced picture deinterlaced motion-adaptively over the
//   1080p frame;
// - an input with a blur and a colour table against the same input
//   without effects, through the compositor (few frames: a software
//   renderer takes long over the blur's taps).
// Counters give milliseconds per draw or frame and fractions of the 30 fps
// period. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/input_processing_bench
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/compositor/process_block.h"
#include "render/compositor/process_draw.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080, kDraws = 10, kFrames = 4;
constexpr int kSdW = 720, kSdH = 480;
constexpr double kPeriodMs = 1000.0 / 30;

std::vector<std::uint8_t> picturePixels(int w = kW, int h = kH) {
  std::vector<std::uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (size_t j = 0; j < p.size(); ++j) p[j] = static_cast<std::uint8_t>(j * 7 + j / 7680);
  for (size_t j = 3; j < p.size(); j += 4) p[j] = 255;
  return p;
}

InputState everyStageOn() {
  InputState in;
  in.type = "Video";
  in.deinterlace = true;
  in.sharpen = true;
  in.mirror = true;
  in.colourAdjust = {0.1, -0.1, 0.05, 0.2, 10, 240, 250, false, true, 16, 235};
  in.colourCorrection.gammaY = 0.2;
  in.colourCorrection.hue = 10;
  in.colourCorrection.saturation = 0.1;
  in.colourCorrection.match.enabled = true;
  for (int i = 0; i < 99; ++i) in.colourCorrection.match.curves.push_back((i % 33) / 32.0);
  in.colourCorrection.match.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  in.colourKey.enabled = true;
  in.colourKey.chromaFilter = true;
  in.colourKey.lumaKey = 0.1;
  in.mask.shape = "Hexagon";
  in.mask.feather = 0.05;
  return in;
}

// Milliseconds per draw over the whole frame, each into a freshly cleared
// target.
double drawMs(RenderTarget& target, const std::function<void()>& draw) {
  Gpu* device = gpu();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kDraws; ++i) {
    target.bind(true, {0, 0, 0, 0});
    draw();
    device->submit(false);
  }
  device->submit(true);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
         kDraws;
}

Gpu::Quad wholeFrame() {
  Gpu::Quad quad;
  quad.matrix = render::geometry::rectMatrix(0, 0, kW, kH, kW, kH);
  return quad;
}

using Draw = std::function<void()>;

// One draw of a program with its block; the picture in both texture slots.
template <typename Block>
Draw programDraw(Prog program, const Block& block, GpuTex* picture) {
  return [=] {
    GpuTex* textures[] = {picture, picture};
    gpu()->draw(program, wholeFrame(), &block, sizeof(block), textures, 2, true, nullptr);
  };
}

// An input's processing as the compositor draws it.
Draw processedDraw(const render::ProcessBlock& block, GpuTex* picture) {
  return [=] { render::drawProcessed(*gpu(), wholeFrame(), block, picture, nullptr); };
}

void BM_ProcessAgainstBlit(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    const std::vector<std::uint8_t> pixels = picturePixels();
    GpuTex* picture = device->createTexture(kW, kH, TexFormat::RGBA8, false);
    device->upload(picture, pixels.data(), kW * 4, {});
    RenderTarget target;
    target.create(kW, kH, TexFormat::RGBA8);
    render::ProcessDraw draw;
    draw.width = kW;
    draw.height = kH;
    const render::ProcessBlock off = render::processBlock(InputState{}, draw);
    draw.keyTexture = true;
    const render::ProcessBlock on = render::processBlock(everyStageOn(), draw);
    const std::vector<std::uint8_t> sdPixels = picturePixels(kSdW, kSdH);
    GpuTex* sdPicture = device->createTexture(kSdW, kSdH, TexFormat::RGBA8, false);
    device->upload(sdPicture, sdPixels.data(), kSdW * 4, {});
    InputState interlaced;
    interlaced.deinterlace = true;
    render::ProcessDraw sdDraw;  // no method given: motion adaptive
    sdDraw.width = kSdW;
    sdDraw.height = kSdH;
    const render::ProcessBlock deinterlace = render::processBlock(interlaced, sdDraw);
    render::BlitBlock blit;
    blit.sizePx = {float(kW), float(kH)};
    const auto blitDraw = programDraw(Prog::Blit, blit, picture);
    const auto sdDeinterlaceDraw = processedDraw(deinterlace, sdPicture);
    const auto offDraw = processedDraw(off, picture);
    const auto offFullDraw = programDraw(Prog::Process, off, picture);
    const auto onDraw = programDraw(Prog::Process, on, picture);
    for (const auto* d : {&blitDraw, &offDraw, &offFullDraw, &onDraw}) drawMs(target, *d);
    drawMs(target, sdDeinterlaceDraw);
    double blitMs = 0, offMs = 0, offFullMs = 0, onMs = 0, sdMs = 0;
    int rounds = 0;
    for (auto _ : state) {
      // Rounds alternate so that all see the same machine load.
      blitMs += drawMs(target, blitDraw);
      offMs += drawMs(target, offDraw);
      offFullMs += drawMs(target, offFullDraw);
      onMs += drawMs(target, onDraw);
      sdMs += drawMs(target, sdDeinterlaceDraw);
      ++rounds;
    }
    state.counters["blit_ms"] = blitMs / rounds;
    state.counters["process_off_ms"] = offMs / rounds;
    state.counters["process_off_whole_chain_ms"] = offFullMs / rounds;
    state.counters["process_on_ms"] = onMs / rounds;
    state.counters["off_over_blit"] = offMs / blitMs;
    state.counters["on_period_fraction"] = onMs / rounds / kPeriodMs;
    state.counters["deinterlace_480_ms"] = sdMs / rounds;
    state.counters["deinterlace_480_period_fraction"] = sdMs / rounds / kPeriodMs;
    device->destroyTexture(sdPicture);
    target.dispose();
    device->destroyTexture(picture);
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_ProcessAgainstBlit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Milliseconds per compositor frame of one input shown on the program.
double frameMs(render::Compositor& comp, const InputState& input,
               const std::shared_ptr<const VideoFrame>& frame) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    auto state = std::make_shared<FrameState>();
    state->fps = 60;
    state->inputs = {input};
    state->index[input.key] = 0;
    state->sources[input.key].frame = frame;
    state->sources[input.key].generation = 1 + i;
    state->sources[input.key].paused = i > 0;  // held: converted once
    FramePlan plan;
    plan.main.active = input.key;
    plan.state = std::move(state);
    comp.post(std::move(plan));
  }
  gpu()->submit(true);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
         kFrames;
}

void BM_BlurAndColourTable(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    QTemporaryDir dir;
    const QString cube = dir.filePath("t.cube");
    {
      QFile f(cube);
      f.open(QIODevice::WriteOnly);
      f.write("LUT_3D_SIZE 33\n");
      for (int k = 0; k < 33 * 33 * 33; ++k)
        f.write(QByteArray::number((k % 33) / 32.0) + " " + QByteArray::number(((k / 33) % 33) / 32.0) +
                " " + QByteArray::number((k / 1089) / 32.0) + "\n");
    }
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(picturePixels());
    auto frame = std::make_shared<VideoFrame>();
    frame->format = PixFmt::Rgba;
    frame->width = kW;
    frame->height = kH;
    frame->data[0] = pixels->data();
    frame->stride[0] = kW * 4;
    frame->owner = pixels;
    render::Compositor comp;
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
    InputState plain;
    plain.key = "in";
    plain.type = "Image";
    InputState effected = plain;
    EffectState blur, lut;
    blur.type = "GaussianBlur";
    blur.strength = 0.5;
    lut.type = "LUT";
    lut.strength = 1;
    lut.file = cube.toStdString();
    effected.effects = {blur, lut};
    frameMs(comp, plain, frame);
    frameMs(comp, effected, frame);
    double plainMs = 0, effectedMs = 0;
    int rounds = 0;
    for (auto _ : state) {
      plainMs += frameMs(comp, plain, frame);
      effectedMs += frameMs(comp, effected, frame);
      ++rounds;
    }
    state.counters["plain_frame_ms"] = plainMs / rounds;
    state.counters["blur_lut_frame_ms"] = effectedMs / rounds;
    state.counters["blur_lut_added_period_fraction"] = (effectedMs - plainMs) / rounds / kPeriodMs;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_BlurAndColourTable)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
