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
// input views drawn per frame and milliseconds per frame. The same input
// painted from a capture every 3 frames (the views that paint without
// OpenGL): recorded for the 3 frames after each call ("window", how every
// capture was recorded, which captureAll still does) against the frame after
// each call only ("next"). BM_PictureInPictureOverlay: a 1080p still on the
// program with a 1280x720 still as a half-size picture-in-picture overlay.
// BM_ThumbnailOfTheProgramsInput: those thumbnails showing the program's own
// input. BM_MonitorsOfAStillShow: two monitors painted from captures of a
// show whose pictures are live against one that stands still. Each gives
// passes per frame too. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/compositor_captures_bench
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gl_gpu.h"
#include "gl_bench_main.h"
#include "live_pictures.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFramesPerRound = 30;

const char* const kFormatNames[] = {"rgba", "bgra", "nv12", "uyvy", "bgra_opaque",
                                    "bgra_straight"};

// Adds a still RGBA picture of w x h as an image input `key` of `state`,
// its pixels (a pattern of `step`, opaque) kept in `pixels`.
void addStill(FrameState& state, std::vector<std::uint8_t>& pixels, const char* key, int w, int h,
              std::uint8_t step) {
  pixels.resize(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * step);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = w;
  f->height = h;
  f->data[0] = pixels.data();
  f->stride[0] = w * 4;
  InputState input;
  input.key = key;
  input.type = "Image";
  state.index[key] = static_cast<int>(state.inputs.size());
  state.inputs.push_back(input);
  state.sources[key].frame = std::move(f);
  state.sources[key].generation = 1;
}

// The program: one still picture, uploaded once.
class Program {
 public:
  Program() {
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    addStill(*state_, pixels_, "still", kW, kH, 7);
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void post() {
    FramePlan plan;
    plan.main.active = "still";
    bench::advancePictures(*state_);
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

std::uint64_t passes() { return gpu()->counts().passes; }

// How a thumbnail reads its input's view.
enum class Reader { Interest, Asked, CaptureWindow, CaptureNext };

// Two still 1080p inputs, "still" on the program and "cam" shown by a
// thumbnail.
class ThumbnailFrames {
 public:
  ThumbnailFrames(Reader reader, int repaintEvery, std::string shown = "cam")
      : reader_(reader), every_(repaintEvery), shown_(std::move(shown)) {
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    addStill(*state_, pixels_[0], "still", kW, kH, 3);
    addStill(*state_, pixels_[1], "cam", kW, kH, 4);
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void frame() {
    ++frames;
    const ViewKind cam{ViewKind::kInput, shown_};
    const bool interest = reader_ == Reader::Interest;
    const bool repaints = frames % every_ == 0;
    // The old view's copy was drawn on every frame; the view asks only
    // before the frames it repaints on.
    if (interest || (reader_ == Reader::Asked && repaints)) comp.display(cam, 320, 180);
    if (repaints && reader_ == Reader::CaptureWindow) {
      comp.captureAll("thumb", cam, 320, 180, CaptureFormat::Rgba,
                      [this](Compositor::Bytes&, int) { ++taken; });
    } else if (repaints && reader_ == Reader::CaptureNext) {
      Compositor::Bytes bytes;
      taken += comp.capture("thumb", cam, 320, 180, CaptureFormat::Rgba, bytes, nullptr);
    }
    FramePlan plan;
    plan.main.active = "still";
    if (interest) plan.viewInputs = {shown_};
    bench::advancePictures(*state_);
    plan.state = state_;
    comp.post(std::move(plan));
    for (const std::string& view : comp.viewsDrawn()) inputViews += view.rfind("input:", 0) == 0;
  }
  void drain() { gpu()->submit(true); }

  render::Compositor comp;
  int frames = 0;
  int inputViews = 0;
  int taken = 0;

 private:
  Reader reader_;
  int every_;
  std::string shown_;
  std::vector<std::uint8_t> pixels_[2];
  std::shared_ptr<FrameState> state_;
};

void BM_ThumbnailOfAnInput(benchmark::State& state) {
  const auto reader = static_cast<Reader>(state.range(0));
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    const bool painted = reader == Reader::CaptureWindow || reader == Reader::CaptureNext;
    ThumbnailFrames show(reader, painted ? 3 : 2);
    bench::roundMs(show, kFramesPerRound);  // first conversions and targets
    show.frames = show.inputViews = show.taken = 0;
    const std::uint64_t passesBefore = passes();
    double ms = 0;
    for (auto _ : state) ms += bench::roundMs(show, kFramesPerRound);
    const char* const labels[] = {"interest", "asked", "painted, window", "painted, next"};
    state.SetLabel(labels[state.range(0)]);
    state.counters["input_views_per_frame"] = double(show.inputViews) / show.frames;
    state.counters["passes_per_frame"] = double(passes() - passesBefore) / show.frames;
    state.counters["ms_per_frame"] = ms / show.frames;
    if (painted) state.counters["pictures_per_paint"] = double(show.taken) / (show.frames / 3);
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_ThumbnailOfAnInput)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

// The thumbnail shows the program's own input: an OpenGL one repainting
// every other frame, or one painted from a capture every 3 frames.
void BM_ThumbnailOfTheProgramsInput(benchmark::State& state) {
  const auto reader = static_cast<Reader>(state.range(0));
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    const bool painted = reader == Reader::CaptureNext;
    ThumbnailFrames show(reader, painted ? 3 : 2, "still");
    bench::roundMs(show, kFramesPerRound);  // first conversions and targets
    show.frames = 0;
    const std::uint64_t passesBefore = passes();
    double ms = 0;
    for (auto _ : state) ms += bench::roundMs(show, kFramesPerRound);
    state.SetLabel(painted ? "painted, next" : "asked");
    state.counters["passes_per_frame"] = double(passes() - passesBefore) / show.frames;
    state.counters["ms_per_frame"] = ms / show.frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_ThumbnailOfTheProgramsInput)
    ->Arg(static_cast<int>(Reader::Asked))
    ->Arg(static_cast<int>(Reader::CaptureNext))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A 1080p still on the program with a 1280x720 still over it as a half-size
// picture-in-picture overlay channel.
class OverlayFrames {
 public:
  OverlayFrames() {
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    addStill(*state_, pixels_[0], "still", kW, kH, 5);
    addStill(*state_, pixels_[1], "pip", 1280, 720, 6);
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void frame() {
    ++frames;
    FramePlan plan;
    plan.main.active = "still";
    OverlayPlan pip;
    pip.input = "pip";
    pip.settings.type = "PictureInPicture";
    pip.settings.pip.zoom = 0.5;
    pip.settings.pip.panX = 0.5;
    pip.settings.pip.panY = 0.5;
    plan.main.overlays = {pip};
    bench::advancePictures(*state_);
    plan.state = state_;
    comp.post(std::move(plan));
  }
  void drain() { gpu()->submit(true); }

  render::Compositor comp;
  int frames = 0;

 private:
  std::vector<std::uint8_t> pixels_[2];
  std::shared_ptr<FrameState> state_;
};

void BM_PictureInPictureOverlay(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    OverlayFrames show;
    bench::roundMs(show, kFramesPerRound);  // first conversions and targets
    show.frames = 0;
    const std::uint64_t passesBefore = passes();
    double ms = 0;
    for (auto _ : state) ms += bench::roundMs(show, kFramesPerRound);
    state.counters["input_targets"] = double(show.comp.inputTargetCount());
    state.counters["passes_per_frame"] = double(passes() - passesBefore) / show.frames;
    state.counters["ms_per_frame"] = ms / show.frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_PictureInPictureOverlay)->Unit(benchmark::kMillisecond)->Iterations(5);

// The main window's two monitors of a show that stands still: a 1080p
// still on the program and another on the preview, each painted from a
// 544x306 capture every frame. Live (range 1): every frame has new pictures;
// still (range 0): the frames are alike, and from the third on nothing is
// drawn again and the captures hand out the pictures read last.
class MonitorFrames {
 public:
  explicit MonitorFrames(bool live) : live_(live) {
    state_ = std::make_shared<FrameState>();
    state_->fps = 60;
    addStill(*state_, pixels_[0], "still", kW, kH, 3);
    addStill(*state_, pixels_[1], "cam", kW, kH, 9);
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
  }
  void frame() {
    ++frames;
    for (const ViewKind& view : {ViewKind{}, ViewKind{ViewKind::kPreview, {}}}) {
      Compositor::Bytes bytes;
      taken += comp.capture(view.kind == ViewKind::kPreview ? "preview" : "program", view, 544,
                            306, CaptureFormat::Rgba, bytes, nullptr);
    }
    auto state = std::make_shared<FrameState>(*state_);
    if (live_) bench::advancePictures(*state_);
    FramePlan plan;
    plan.main.active = "still";
    plan.previewKey = "cam";
    plan.state = std::move(state);
    comp.post(std::move(plan));
  }
  void drain() { gpu()->submit(true); }

  render::Compositor comp;
  int frames = 0;
  int taken = 0;

 private:
  bool live_;
  std::vector<std::uint8_t> pixels_[2];
  std::shared_ptr<FrameState> state_;
};

void BM_MonitorsOfAStillShow(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    MonitorFrames show(state.range(0) == 1);
    bench::roundMs(show, kFramesPerRound);  // first conversions, targets and captures
    show.frames = show.taken = 0;
    const std::uint64_t passesBefore = passes();
    double ms = 0;
    for (auto _ : state) ms += bench::roundMs(show, kFramesPerRound);
    state.SetLabel(state.range(0) == 1 ? "live" : "still");
    state.counters["ms_per_frame"] = ms / show.frames;
    state.counters["passes_per_frame"] = double(passes() - passesBefore) / show.frames;
    state.counters["captures_per_frame"] = double(show.taken) / show.frames;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_MonitorsOfAStillShow)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
