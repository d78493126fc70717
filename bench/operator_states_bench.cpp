// What an operator's common states cost the render thread on a software
// renderer, with the CPU making the pictures (/1) and with the device
// drawing them (/0), in the same run on the same cores: the processor time
// of the whole process (the thread posting the frames, the band threads
// and the renderer's own threads) per 1080p frame, each frame's program
// converted to NV12 for a recorder as the application does, and the device's
// draws per frame. The states: a 16:9 camera on program (the plain case),
// a 4:3 camera between bars, a title over the whole frame fading in, a
// guest's picture in picture with a border and a rounded edge, a Wipe, a
// Slide and a Zoom from the camera to the guest, the title in, a stinger
// without a matte (a straight RGBA clip), the transitions that move, turn
// or fold the pictures: a RollerDoor, a Fly, a CrossZoom, a FlyRotate, a
// Cube and a CubeZoom, a stinger with a luma matte (a camera's picture as
// the matte, under the stinger), a straight RGBA clip of 720p scaled over
// the whole frame, the guest's bordered, rounded picture in picture
// cropped at its sides, the camera through a 33-point colour table (a
// log picture's) and through an alpha mask with a soft edge, the guest's
// plain picture in picture turned by 15 degrees, the guest as the
// camera's layer tilted about its upright axis, and the camera's own
// picture zoomed in by 1.5 and panned, and turned by 20 degrees, the
// tilted layer with a border and a rounded edge, a still with a blur and
// the camera with a blur wide enough for the reduced copy, and the zoomed,
// panned camera at half opacity. Run it pinned
// (`taskset -c 0-3`), under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/operator_states_bench
#include <benchmark/benchmark.h>
#include <time.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "engine/sources/video_frame.h"
#include "gl_bench_main.h"
#include "live_pictures.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "state/vocab/picture_tables.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFramesPerRound = 30;

// The states by their index: a name, and the transition each moving one
// runs from the camera to the guest (none where empty).
struct StateRow {
  const char* name;
  const char* transition;
};
const StateRow kStates[] = {
    {"camera", ""},
    {"camera 4:3 between bars", ""},
    {"title fading in", ""},
    {"bordered rounded pip", ""},
    {"wipe", "Wipe"},
    {"slide", "Slide"},
    {"zoom", "Zoom"},
    {"title over the frame", ""},
    {"stinger", ""},
    {"roller door", "RollerDoor"},
    {"fly", "Fly"},
    {"cross zoom", "CrossZoom"},
    {"fly rotate", "FlyRotate"},
    {"cube", "Cube"},
    {"cube zoom", "CubeZoom"},
    {"stinger with a luma matte", ""},
    {"straight-alpha clip scaled", ""},
    {"cropped bordered rounded pip", ""},
    {"camera with a colour table", ""},
    {"camera with an alpha mask", ""},
    {"pip turned 15 degrees", ""},
    {"pip tilted (a layer)", ""},
    {"camera zoomed 1.5 and panned", ""},
    {"camera turned 20 degrees", ""},
    {"bordered rounded layer tilted", ""},
    {"still with a blur", ""},
    {"camera with a wide blur", ""},
    {"camera zoomed 1.5 and panned at 50 % opacity", ""},
};

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// An I420 picture of diagonal bands, as a decoder hands it over.
std::shared_ptr<VideoFrame> camera(int w, int h, int step) {
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(PixFmt::I420, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f->data[0][std::size_t(y) * std::size_t(f->stride[0]) + std::size_t(x)] =
          static_cast<std::uint8_t>(16 + (x + y * step) % 220);
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x)
        f->data[plane][std::size_t(y) * std::size_t(f->stride[plane]) + std::size_t(x)] =
            static_cast<std::uint8_t>(64 + plane * 40 + (x * step) % 64);
  f->opaque = true;
  return f;
}

// A premultiplied title: a half see-through box over the lower third.
std::shared_ptr<VideoFrame> title() {
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(PixFmt::RgbaPremultiplied, kW, kH);
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = f->data[0] + std::size_t(y) * std::size_t(f->stride[0]);
    const bool box = y > kH * 2 / 3 && y < kH * 5 / 6;
    for (int x = 0; x < kW; ++x) {
      const bool inside = box && x > kW / 10 && x < kW * 7 / 10;
      row[4 * x] = inside ? 90 : 0;
      row[4 * x + 1] = inside ? 40 : 0;
      row[4 * x + 2] = inside ? 20 : 0;
      row[4 * x + 3] = inside ? 180 : 0;
    }
  }
  return f;
}

// An opaque premultiplied still of the frame's size: soft diagonal bands.
std::shared_ptr<VideoFrame> still() {
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(PixFmt::RgbaPremultiplied, kW, kH);
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = f->data[0] + std::size_t(y) * std::size_t(f->stride[0]);
    for (int x = 0; x < kW; ++x) {
      row[4 * x] = static_cast<std::uint8_t>((x + 2 * y) % 256);
      row[4 * x + 1] = static_cast<std::uint8_t>(96 + (x / 8) % 64);
      row[4 * x + 2] = static_cast<std::uint8_t>(200 - (y / 4) % 128);
      row[4 * x + 3] = 255;
    }
  }
  f->opaque = true;
  return f;
}

// A stinger's picture as a clip with alpha hands it over: straight RGBA, a
// band sweeping across with soft edges.
std::shared_ptr<VideoFrame> stinger(int w = kW, int h = kH) {
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(PixFmt::Rgba, w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = f->data[0] + std::size_t(y) * std::size_t(f->stride[0]);
    for (int x = 0; x < w; ++x) {
      const int band = std::abs(x - y - w / 4);
      row[4 * x] = 200;
      row[4 * x + 1] = static_cast<std::uint8_t>(x % 256);
      row[4 * x + 2] = 60;
      row[4 * x + 3] = static_cast<std::uint8_t>(band < 300 ? 255 : band < 400 ? 400 - band : 0);
    }
  }
  return f;
}

// A 33-point table of a log picture's curves, and a mask of the frame's
// size whose alpha falls off over its left third, written into `dir`.
std::string writeTable(const QDir& dir) {
  const QString path = dir.filePath("log.cube");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return {};
  constexpr int n = 33;
  QByteArray text = "LUT_3D_SIZE 33\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double c[3] = {std::pow(r / 32.0, 0.8), std::pow(g / 32.0, 1.1),
                             0.1 + 0.8 * std::pow(b / 32.0, 0.9)};
        for (int i = 0; i < 3; ++i) text += QByteArray::number(c[i], 'f', 6) + (i < 2 ? " " : "\n");
      }
  file.write(text);
  return path.toStdString();
}

std::string writeMask(const QDir& dir) {
  QImage mask(kW, kH, QImage::Format_ARGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      mask.setPixel(x, y, qRgba(255, 255, 255, std::clamp(x * 255 / (kW / 3), 0, 255)));
  const QString path = dir.filePath("edge.png");
  return mask.save(path) ? path.toStdString() : std::string();
}

class Show {
 public:
  Show(int which, bool cpu) : which_(which) {
    state_ = std::make_shared<FrameState>();
    state_->fps = 30;
    add("cam", camera(kW, kH, 3));
    add("cam43", camera(1440, kH, 5));
    add("guest", camera(1280, 720, 7));
    add("title", title());
    add("sting", stinger());
    add("matte", camera(kW, kH, 11));
    add("clip", stinger(1280, 720));
    add("still", still());
    if (which_ == 18 || which_ == 19) {
      EffectState effect;
      effect.type = which_ == 18 ? "LUT" : "AlphaMask";
      effect.strength = 1;
      effect.file = which_ == 18 ? writeTable(QDir(files_.path())) : writeMask(QDir(files_.path()));
      state_->inputs[0].effects = {effect};
    }
    if (which_ == 25 || which_ == 26) {
      // The blur a new effect starts at on the still, half strength on the
      // camera.
      EffectState blur;
      blur.type = "GaussianBlur";
      blur.strength = which_ == 25 ? 0.1 : 0.5;
      state_->inputs[which_ == 25 ? 7 : 0].effects = {blur};
    }
    if (which_ == 21 || which_ == 24) {
      LayerState& layer = state_->inputs[0].layers[0];
      if (which_ == 24) layer.border = Border{"#FFFFFF", 4, 12};
      layer.input = "guest";
      layer.position.zoom = 0.4;
      layer.position.panX = 0.5;
      layer.position.panY = 0.4;
      layer.position.rotateY = 25;
    }
    if (which_ == 22 || which_ == 23 || which_ == 27) {
      Position& position = state_->inputs[0].positionMain;
      position.zoom = which_ != 23 ? 1.5 : 1;
      position.panX = which_ != 23 ? 0.2 : 0;
      position.panY = which_ != 23 ? -0.15 : 0;
      position.rotate = which_ == 23 ? 20 : 0;
      if (which_ == 27) state_->inputs[0].colourAdjust.alpha = 128;
    }
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
    comp.setCpuPictures(cpu);
  }

  void frame() {
    ++frames;
    comp.captureAll("recorder", ViewKind{}, kW, kH, CaptureFormat::Nv12,
                    [this](Compositor::Bytes&, int) { ++captured; });
    FramePlan plan;
    plan.main.active = which_ == 1 ? "cam43" : which_ == 25 ? "still" : "cam";
    // The moving states run their course over two seconds, again and again.
    const double position = 0.05 + 0.9 * double(frames % 60) / 60;
    if (which_ == 2 || which_ == 3 || which_ == 7 || which_ == 16 || which_ == 17 || which_ == 20) {
      const bool pip = which_ == 3 || which_ == 17 || which_ == 20;
      OverlayPlan o;
      o.input = pip ? "guest" : which_ == 16 ? "clip" : "title";
      o.settings.type = pip ? "PictureInPicture" : "Fullscreen";
      o.settings.pip.zoom = 0.4;
      o.settings.pip.panX = 0.5;
      o.settings.pip.panY = 0.4;
      o.settings.border = Border{"#FFFFFF", 4, 12};
      if (which_ == 17) {
        o.settings.pip.cropX1 = 0.2;
        o.settings.pip.cropX2 = 0.8;
      }
      if (which_ == 20) {
        o.settings.pip.rotate = 15;
        o.settings.border = Border{};
      }
      o.amount = which_ == 2 ? position : 1;
      o.effectIndex = effectIndex("Fade");
      plan.main.overlays.push_back(o);
    }
    if (which_ == 8 || which_ == 15) {
      plan.main.transition = TransitionPlan{};
      plan.main.transition->from = "cam";
      plan.main.transition->to = "guest";
      plan.main.transition->position = position;
      plan.main.transition->stingerInput = "sting";
      plan.main.transition->cutReached = position > 0.5;
      StingerLayerPlan part;
      part.input = "sting";
      part.reached = position > 0.5;
      if (which_ == 15) {
        part.matte = "matte";
        part.matteMode = 1;
      }
      plan.main.transition->layers = {part};
    }
    if (*kStates[which_].transition) {
      plan.main.transition = TransitionPlan{};
      plan.main.transition->from = "cam";
      plan.main.transition->to = "guest";
      plan.main.transition->effectIndex = effectIndex(kStates[which_].transition);
      plan.main.transition->position = position;
    }
    bench::advancePictures(*state_);
    plan.state = state_;
    comp.post(std::move(plan));
  }
  void drain() {
    gpu()->submit(true);
    comp.releaseCapture("recorder");
  }

  render::Compositor comp;
  int frames = 0, captured = 0;

 private:
  void add(const char* key, std::shared_ptr<VideoFrame> f) {
    InputState input;
    input.key = key;
    input.type = "Video";
    state_->index[key] = static_cast<int>(state_->inputs.size());
    state_->inputs.push_back(input);
    state_->sources[key].frame = std::move(f);
    state_->sources[key].generation = 1;
  }

  int which_;
  QTemporaryDir files_;  // the table and the mask
  std::shared_ptr<FrameState> state_;
};

void BM_OperatorState(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    Show show(static_cast<int>(state.range(0)), state.range(1) == 1);
    bench::roundMs(show, kFramesPerRound);  // first conversions, targets and buffers
    show.frames = show.captured = 0;
    const std::uint64_t drawsBefore = gpu()->counts().draws;
    double wallMs = 0, cpuMs = 0;
    for (auto _ : state) {
      const double cpuBefore = processCpuMs();
      wallMs += bench::roundMs(show, kFramesPerRound);
      cpuMs += processCpuMs() - cpuBefore;
    }
    if (show.captured == 0) state.SkipWithError("no recorder picture");
    state.SetLabel(std::string(kStates[state.range(0)].name) +
                   (state.range(1) == 1 ? ", the CPU's" : ", the device's"));
    state.counters["cpu_ms_per_frame"] = cpuMs / show.frames;
    state.counters["wall_ms_per_frame"] = wallMs / show.frames;
    state.counters["draws_per_frame"] = double(gpu()->counts().draws - drawsBefore) / show.frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_OperatorState)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kStates)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
