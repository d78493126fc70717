// What the CPU's pictures cost on one thread, per 1080p frame: a YUV 4:2:0
// frame converted to RGBA, its colour processing (colour correction with
// saturation and hue and a green colour key, as a show's program input
// carries them), and a Gaussian blur of strength 0.05 across and down.
// A software renderer's compositor runs them in bands on up to four threads.
// BM_MultiviewCells: the cells of the ten-input show's multiview (Preview /
// Output + 10 Inputs) scaled from their pictures: the preview's and ten
// inputs' 1080p YUV frames, the program's 1080p RGBA picture.
//   ./build/bench/cpu_pictures_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/blur_rgba.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/process_block.h"
#include "render/compositor/processed_rgba.h"
#include "state/input_state.h"

using namespace brv;
using namespace brv::render;

namespace {

constexpr int kW = 1920, kH = 1080;

struct Frame {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kW * kH * 3 / 2);
  VideoFrame frame;
  Frame() {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(16 + (i * 7) % 220);
    frame.format = PixFmt::I420;
    frame.width = kW;
    frame.height = kH;
    frame.data[0] = bytes.data();
    frame.data[1] = bytes.data() + kW * kH;
    frame.data[2] = frame.data[1] + kW * kH / 4;
    frame.stride[0] = kW;
    frame.stride[1] = frame.stride[2] = kW / 2;
  }
};

PlanesBlock bt709() {
  PlanesBlock b;
  b.red = {1.164f, 0, 1.793f, -0.973f};
  b.green = {1.164f, -0.213f, -0.533f, 0.301f};
  b.blue = {1.164f, 2.112f, 0, -1.133f};
  return b;
}

ProcessBlock showProcessing() {
  InputState input;
  input.colourCorrection.on = true;
  input.colourCorrection.saturation = 0.2;
  input.colourCorrection.hue = 10;
  input.colourKey.enabled = true;
  ProcessDraw draw;
  draw.width = kW;
  draw.height = kH;
  return processBlock(input, draw);
}

void BM_Convert(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> out(kW * kH * 4);
  for (auto _ : state) planesToRgba(f.frame, bt709(), 0, kH, out.data(), kW * 4);
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

void BM_Process(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> rgba(kW * kH * 4), out(rgba.size());
  planesToRgba(f.frame, bt709(), 0, kH, rgba.data(), kW * 4);
  const ProcessBlock block = showProcessing();
  for (auto _ : state) {
    state.PauseTiming();
    out = rgba;
    state.ResumeTiming();
    processRows(block, out.data(), kW, kH, kW * 4);
  }
}
BENCHMARK(BM_Process)->Unit(benchmark::kMillisecond);

void BM_BlurAcrossAndDown(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> rgba(kW * kH * 4), across(rgba.size());
  planesToRgba(f.frame, bt709(), 0, kH, rgba.data(), kW * 4);
  const BlurTaps taps = blurTaps(blurTapWeights(0.05 * 64));
  for (auto _ : state) {
    for (int r = 0; r < kH; ++r)
      blurRowAcross(rgba.data() + r * kW * 4, kW, taps, across.data() + r * kW * 4);
    for (int r = 0; r < kH; ++r)
      blurRowDown(across.data(), kW * 4, kW, kH, r, taps, true, rgba.data() + r * kW * 4);
  }
  state.counters["taps a side"] = taps.taps;
}
BENCHMARK(BM_BlurAcrossAndDown)->Unit(benchmark::kMillisecond);

void BM_MultiviewCells(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> program(kW * kH * 4), out(kW * kH * 4);
  planesToRgba(f.frame, bt709(), 0, kH, program.data(), kW * 4);
  // The preview and the program side by side over the inputs' five by two.
  const auto cell = [](double x, double y, double w, double h) {
    return ScaledCell{x, y, w, h, int(x), int(y), int(x + w), int(y + h)};
  };
  std::vector<ScaledCell> inputs;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 5; ++column)
      inputs.push_back(cell(column * 384, 648 + row * 216, 384, 216));
  const ScaledCell preview = cell(0, 54, 960, 540), output = cell(960, 54, 960, 540);
  for (auto _ : state) {
    planesToRgbaScaled(f.frame, bt709(), preview, kH, 0, kH, out.data(), kW * 4);
    rgbaScaled(program.data(), kW, kH, kW * 4, output, kH, 0, kH, out.data(), kW * 4);
    for (const ScaledCell& c : inputs)
      planesToRgbaScaled(f.frame, bt709(), c, kH, 0, kH, out.data(), kW * 4);
  }
}
BENCHMARK(BM_MultiviewCells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
