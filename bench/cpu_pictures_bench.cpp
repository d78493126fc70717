// What the CPU's pictures cost on one thread, per 1080p frame: a YUV 4:2:0
// frame converted to RGBA, its colour processing (colour correction with
// saturation and hue and a green colour key, as a show's program input
// carries them), and a Gaussian blur of strength 0.05 across and down.
// A software renderer's compositor runs them in bands on up to four threads.
// BM_ProgramWithLayer: the small show's program, a 1080p frame with a 720p
// layer scaled into a quarter of it, the layer drawn a chunk or a band of
// rows at a time, the frame converted around it; BM_ProgramWithLayerAndNv12
// with the recorder's NV12 of each band made beside it.
// BM_MultiviewCells: the cells of the ten-input show's multiview (Preview /
// Output + 10 Inputs) scaled from their pictures: the preview's and ten
// inputs' 1080p YUV frames, the program's 1080p RGBA picture.
// BM_MonitorCopy: a monitor's copy of the program scaled and converted to
// BGRA, as the monitors drawn without OpenGL take theirs.
// BM_EncoderCopy: the recorder's NV12 copy of the program, its rows tested
// for opaque pixels or known to be opaque.
//   ./build/bench/cpu_pictures_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/blur_rgba.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/process_block.h"
#include "render/compositor/processed_rgba.h"
#include "state/input_state.h"

using namespace brv;
using namespace brv::render;

namespace {

constexpr int kW = 1920, kH = 1080;

struct Frame {
  std::vector<std::uint8_t> bytes;
  VideoFrame frame;
  explicit Frame(int w = kW, int h = kH) : bytes(std::size_t(w) * h * 3 / 2) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(16 + (i * 7) % 220);
    frame.format = PixFmt::I420;
    frame.width = w;
    frame.height = h;
    frame.data[0] = bytes.data();
    frame.data[1] = bytes.data() + w * h;
    frame.data[2] = frame.data[1] + w * h / 4;
    frame.stride[0] = w;
    frame.stride[1] = frame.stride[2] = w / 2;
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
  // Each input its own frame, as the show's decoders hand them over: eleven
  // frames of 3 MB, not one kept in the cache.
  Frame f;
  std::vector<Frame> frames(10);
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
    for (std::size_t i = 0; i < inputs.size(); ++i)
      planesToRgbaScaled(frames[i].frame, bt709(), inputs[i], kH, 0, kH, out.data(), kW * 4);
  }
}
BENCHMARK(BM_MultiviewCells)->Unit(benchmark::kMillisecond);

// The small show's program: its 1080p frame converted 16 rows at a time, and
// a 720p frame scaled into the lower right quarter as its layer, that many
// rows (the argument) at a time.
void BM_ProgramWithLayer(benchmark::State& state) {
  Frame f, layer(1280, 720);
  std::vector<std::uint8_t> out(kW * kH * 4);
  const ScaledCell quarter{960, 540, 960, 540, 960, 540, kW, kH};
  // The layer's pixels, which the frame's conversion leaves out (rows in
  // memory order, bottom row first).
  const std::vector<PixelRect> covered{{960, 0, kW, kH - 540}};
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int band = 0; band < kH; band += rows) {
      const int last = std::min(band + rows, kH);
      for (int row = band; row < last; row += 16)
        planesToRgbaAround(f.frame, bt709(), row, std::min(row + 16, last), covered, out.data(),
                           kW * 4);
      planesToRgbaScaled(layer.frame, bt709(), quarter, kH, kH - last - quarter.top,
                         kH - band - quarter.top, out.data(), kW * 4);
    }
}
BENCHMARK(BM_ProgramWithLayer)->Arg(16)->Arg(270)->Unit(benchmark::kMillisecond);

// The same program with the recorder's NV12 made beside it, as the
// compositor makes it for a recording: each chunk of 16 rows converted, its
// rows of the layer drawn and its NV12 made while they are in the cache
// (against BM_ProgramWithLayer/16 and BM_EncoderCopy/1 apart).
void BM_ProgramWithLayerAndNv12(benchmark::State& state) {
  Frame f, layer(1280, 720);
  std::vector<std::uint8_t> out(kW * kH * 4), nv12(kW * kH * 3 / 2);
  const ScaledCell quarter{960, 540, 960, 540, 960, 540, kW, kH};
  const std::vector<PixelRect> covered{{960, 0, kW, kH - 540}};
  for (auto _ : state)
    for (int row = 0; row < kH; row += 16) {
      const int last = std::min(row + 16, kH);
      planesToRgbaAround(f.frame, bt709(), row, last, covered, out.data(), kW * 4);
      planesToRgbaScaled(layer.frame, bt709(), quarter, kH, kH - last - quarter.top,
                         kH - row - quarter.top, out.data(), kW * 4);
      convertNv12Rows(out.data(), nv12.data(), kW, kH, kH - last, kH - row, true);
    }
}
BENCHMARK(BM_ProgramWithLayerAndNv12)->Unit(benchmark::kMillisecond);

// A monitor's copy of the program as the views drawn without OpenGL take
// it: the 1080p RGBA picture scaled to the monitor's size (the argument's
// width, 16:9) and converted to BGRA top row first, on one thread; at the
// monitor of a maximised 1920x1080 window (864) and of a 1280x760 one (544).
void BM_MonitorCopy(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> program(kW * kH * 4);
  planesToRgba(f.frame, bt709(), 0, kH, program.data(), kW * 4);
  const int w = static_cast<int>(state.range(0)), h = (w * 9 / 16) & ~1;
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  const ScaledCell whole{0, 0, double(w), double(h), 0, 0, w, h};
  // Scaled straight into the capture's rows, top row first, red and blue
  // swapped on the way, as the capture workers do.
  for (auto _ : state)
    rgbaScaled(program.data(), kW, kH, kW * 4, whole, h, 0, h,
               out.data() + std::size_t(w) * 4 * (h - 1), -w * 4, true);
  state.counters["Mpx"] = w * h / 1e6;
}
BENCHMARK(BM_MonitorCopy)->Arg(864)->Arg(544)->Unit(benchmark::kMillisecond);

// The recorder's copy of the program: the 1080p RGBA picture converted to
// NV12 on one thread, as an encoder takes it; its rows tested for opaque
// pixels (0), or known to be opaque as the CPU made them (1).
void BM_EncoderCopy(benchmark::State& state) {
  Frame f;
  std::vector<std::uint8_t> program(kW * kH * 4), out(kW * kH * 3 / 2);
  planesToRgba(f.frame, bt709(), 0, kH, program.data(), kW * 4);
  const bool known = state.range(0) != 0;
  for (auto _ : state) convertRows(program.data(), out.data(), kW, kH, CaptureFormat::Nv12, known);
}
BENCHMARK(BM_EncoderCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
