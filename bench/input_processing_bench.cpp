// The cost of an input's processing and effects at 1080p on the OpenGL
// device, with the GPU waited for after every round:
// - the Process program with every stage off against a plain Blit of the
//   same full-frame quad (goal: within 1.1 times it, a stage that is off
//   costing only its test);
// - the Process program with every stage on;
// - an input with a blur and a colour table against the same input
//   without effects, through the compositor.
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
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/compositor/process_block.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080, kDraws = 30, kFrames = 20;
constexpr double kPeriodMs = 1000.0 / 30;

std::vector<std::uint8_t> picturePixels() {
  std::vector<std::uint8_t> p(static_cast<size_t>(kW) * kH * 4);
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

// Milliseconds per draw of one program over the whole frame, each into a
// freshly cleared target.
double drawMs(Prog program, const void* block, size_t size, GpuTex* picture, RenderTarget& target) {
  Gpu* device = gpu();
  Gpu::Quad quad;
  quad.matrix = render::geometry::rectMatrix(0, 0, kW, kH, kW, kH);
  GpuTex* textures[] = {picture, picture};
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kDraws; ++i) {
    target.bind(true, {0, 0, 0, 0});
    device->draw(program, quad, block, size, textures, 2, true, nullptr);
    device->submit(false);
  }
  device->submit(true);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
         kDraws;
}

void BM_ProcessAgainstBlit(benchmark::State& state) {
  std::string error;
  std::unique_ptr<GlGpu> device = GlGpu::make(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  setGpu(device.get());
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
    render::BlitBlock blit;
    blit.sizePx = {float(kW), float(kH)};
    drawMs(Prog::Blit, &blit, sizeof(blit), picture, target);  // programs and buffers made
    drawMs(Prog::Process, &off, sizeof(off), picture, target);
    drawMs(Prog::Process, &on, sizeof(on), picture, target);
    double blitMs = 0, offMs = 0, onMs = 0;
    int rounds = 0;
    for (auto _ : state) {
      // Rounds alternate so that all see the same machine load.
      blitMs += drawMs(Prog::Blit, &blit, sizeof(blit), picture, target);
      offMs += drawMs(Prog::Process, &off, sizeof(off), picture, target);
      onMs += drawMs(Prog::Process, &on, sizeof(on), picture, target);
      ++rounds;
    }
    state.counters["blit_ms"] = blitMs / rounds;
    state.counters["process_off_ms"] = offMs / rounds;
    state.counters["process_on_ms"] = onMs / rounds;
    state.counters["off_over_blit"] = offMs / blitMs;
    state.counters["on_period_fraction"] = onMs / rounds / kPeriodMs;
    target.dispose();
    device->destroyTexture(picture);
  }
  setGpu(nullptr);
  device->release();
}
BENCHMARK(BM_ProcessAgainstBlit)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    state->sources[input.key].generation = 1;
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
  std::string error;
  std::unique_ptr<GlGpu> device = GlGpu::make(&error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  setGpu(device.get());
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
  setGpu(nullptr);
  device->release();
}
BENCHMARK(BM_BlurAndColourTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
