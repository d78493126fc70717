// The program recorded in NV12 from its frame's own samples: where nothing
// reads the program's full-size picture, its recording is the frame's
// planes as they are, and a YUV layer on even pixels is scaled into its
// rectangle as the device scales it; frames whose samples the recording
// cannot take as they are go the converted way as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

constexpr int kWidth = 320, kHeight = 180;

class ProgramNv12 : public test::PictureTest {};

// A frame of fine luma detail and chroma that steps sharply: a round trip
// through RGBA would change its samples at every step.
std::shared_ptr<const VideoFrame> detailFrame(bool nv12, bool topDown, bool fullRange = false) {
  auto frame = std::const_pointer_cast<VideoFrame>(test::rampFrame(kWidth, kHeight, nv12, topDown));
  frame->fullRange = fullRange;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame->data[0][y * kWidth + x] = static_cast<std::uint8_t>(16 + (x * 7 + y * 13) % 220);
  const int cw = kWidth / 2;
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < cw; ++x) {
      const auto u = static_cast<std::uint8_t>((x / 5 + y / 3) % 2 ? 40 : 16 + x);
      const auto v = static_cast<std::uint8_t>(x > cw / 2 ? 230 : 60 + y * 2);
      if (nv12) {
        frame->data[1][y * kWidth + 2 * x] = u;
        frame->data[1][y * kWidth + 2 * x + 1] = v;
      } else {
        frame->data[1][y * cw + x] = u;
        frame->data[2][y * cw + x] = v;
      }
    }
  return frame;
}

// The frame's samples as an NV12 picture, top row first.
std::vector<std::uint8_t> samplesOf(const VideoFrame& f) {
  std::vector<std::uint8_t> out(std::size_t(f.width) * f.height * 3 / 2);
  const int ch = f.height / 2, cw = f.width / 2;
  const auto stored = [&](int y, int rows) { return f.topDown ? y : rows - 1 - y; };
  for (int y = 0; y < f.height; ++y)
    std::memcpy(out.data() + std::size_t(y) * f.width,
                f.data[0] + std::ptrdiff_t(f.stride[0]) * stored(y, f.height), f.width);
  std::uint8_t* chroma = out.data() + std::size_t(f.width) * f.height;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const int at = stored(y, ch);
      const bool nv12 = f.format == PixFmt::Nv12;
      chroma[y * f.width + 2 * x] =
          nv12 ? f.data[1][at * f.stride[1] + 2 * x] : f.data[1][at * f.stride[1] + x];
      chroma[y * f.width + 2 * x + 1] =
          nv12 ? f.data[1][at * f.stride[1] + 2 * x + 1] : f.data[2][at * f.stride[2] + x];
    }
  return out;
}

// Blocks of 16 pixels of two lumas and two chromas each way, colours every
// RGBA picture holds, so that the device's round trip through RGBA keeps
// the samples but for rounding and its chroma filter's spread of a small
// step, while a block's edge shows where the scaled picture lies.
std::shared_ptr<const VideoFrame> blocks(int w, int h) {
  auto frame = std::const_pointer_cast<VideoFrame>(test::rampFrame(w, h));
  const int cw = w / 2, ch = h / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      frame->data[0][y * w + x] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 180 : 80);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      frame->data[1][y * cw + x] = static_cast<std::uint8_t>(y / 8 % 2 ? 136 : 120);
      frame->data[2][y * cw + x] = static_cast<std::uint8_t>(x / 8 % 2 ? 136 : 120);
    }
  return frame;
}

// The clip filling the output, with the blocks as a layer at `zoom`.
std::shared_ptr<FrameState> clip(std::shared_ptr<const VideoFrame> frame, double layerZoom = 0) {
  auto state = std::make_shared<FrameState>();
  InputState input;
  input.key = "clip";
  input.type = "Video";
  state->index = {{"clip", 0}};
  state->inputs = {input};
  state->sources["clip"].frame = std::move(frame);
  if (layerZoom > 0) {
    InputState pip;
    pip.key = "pip";
    pip.type = "Video";
    LayerState& layer = state->inputs[0].layers[0];
    layer.input = pip.key;
    layer.position.zoom = layerZoom;
    state->index[pip.key] = 1;
    state->inputs.push_back(pip);
    state->sources[pip.key].frame = blocks(256, 144);
  }
  return state;
}

struct Recorded {
  Compositor::Bytes nv12;
  std::uint64_t straight = 0, draws = 0;
};

// The program recorded in NV12 at the output size beside a program
// monitor's smaller capture, the only readers of the program.
Recorded recorded(Gpu& device, const std::shared_ptr<FrameState>& state, bool cpu) {
  Recorded r;
  render::Compositor comp;
  EXPECT_TRUE(comp.init(nullptr));
  comp.setOutputSize(kWidth, kHeight);
  comp.setCpuPictures(cpu);
  Compositor::Bytes monitor;
  comp.capture("nv12", ViewKind{}, kWidth, kHeight, CaptureFormat::Nv12, r.nv12, nullptr);
  comp.capture("monitor", ViewKind{}, kWidth / 2, kHeight / 2, CaptureFormat::Rgba, monitor,
               nullptr);
  FramePlan plan;
  plan.main.active = "clip";
  plan.state = state;
  const std::uint64_t before = device.counts().draws;
  comp.post(std::move(plan));
  r.draws = device.counts().draws - before;
  r.straight = comp.straightNv12Captures();
  comp.captureConverter().wait();
  EXPECT_TRUE(
      comp.capture("nv12", ViewKind{}, kWidth, kHeight, CaptureFormat::Nv12, r.nv12, nullptr));
  return r;
}

TEST_P(ProgramNv12, TheProgramRecordedInNv12IsItsFramesOwnSamples) {
  const std::size_t bytes = render::captureBytes(kWidth, kHeight, CaptureFormat::Nv12);
  struct Case {
    const char* what;
    std::shared_ptr<FrameState> state;
    bool straight;  // recorded from the samples as they are
  };
  const Case cases[] = {
      {"an I420 clip", clip(detailFrame(false, true)), true},
      {"an NV12 clip stored bottom row first", clip(detailFrame(true, false)), true},
      {"a clip with a layer on even pixels", clip(detailFrame(false, true), 0.4), true},
      {"a full-range clip", clip(detailFrame(false, true, true)), false},
      {"a clip with a layer on odd rows", clip(detailFrame(false, true), 0.5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorded fromCpu = recorded(*device, c.state, true);
    const Recorded fromDevice = recorded(*device, c.state, false);
    ASSERT_EQ(fromCpu.nv12.size(), bytes);
    ASSERT_EQ(fromDevice.nv12.size(), bytes);
    EXPECT_EQ(fromCpu.straight, c.straight ? 1u : 0u);
    EXPECT_EQ(fromCpu.draws, 0u) << "the device draws nothing with the CPU's pictures on";
    const std::vector<std::uint8_t> samples = samplesOf(*c.state->sources["clip"].frame);
    if (!c.straight) {
      // Converted as before: the device's picture within its rounding.
      int largest = 0;
      for (std::size_t i = 0; i < bytes; ++i)
        largest = std::max(largest, std::abs(int(fromCpu.nv12[i]) - int(fromDevice.nv12[i])));
      EXPECT_LE(largest, 2);
      continue;
    }
    // The layer's rectangle, in luma pixels, when there is one.
    const bool layered = c.state->inputs.size() > 1;
    const int left = 96, top = 54, right = 224, bottom = 126;  // 0.4 of the frame, centred
    int unlike = 0, largestInLayer = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t at = std::size_t(y) * kWidth + x;
        const bool inLayer = layered && x >= left && x < right && y >= top && y < bottom;
        // Luma, and the chroma pair of each two by two pixels at its top left.
        std::vector<std::size_t> places = {at};
        if (!(x & 1) && !(y & 1))
          places = {at, bytes * 2 / 3 + std::size_t(y / 2) * kWidth + x,
                    bytes * 2 / 3 + std::size_t(y / 2) * kWidth + x + 1};
        for (const std::size_t p : places) {
          if (inLayer)
            largestInLayer =
                std::max(largestInLayer, std::abs(int(fromCpu.nv12[p]) - int(fromDevice.nv12[p])));
          else
            unlike += fromCpu.nv12[p] != samples[p];
        }
      }
    EXPECT_EQ(unlike, 0) << "samples not the frame's own";
    // The layer scaled in YUV is the device's within rounding.
    if (layered) {
      EXPECT_LE(largestInLayer, 3);
    }
  }
}

// Only the OpenGL device takes the CPU's pictures: the others draw them
// themselves.
INSTANTIATE_TEST_SUITE_P(BackEnds, ProgramNv12, ::testing::Values(test::BackEnd::Gl),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
