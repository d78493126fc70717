// Video delay inputs on the OpenGL device: a 1080p program from a Colour
// input and a video delay input recording it into a 960x540 ring.
// - BM_VideoDelayRecordingCost: one compositor, its delay input drawn every
//   frame, once the ring is full. Rounds alternate between recording and
//   recording stopped: stopped, the input loops over the full ring, so both
//   arms draw the same picture from a ring slot and differ only in the copy
//   of the program into the ring. The median difference per frame between
//   paired rounds is the recording's cost; `recording_share` gives it as a
//   fraction of the 29.97 fps period (goal: under 0.05).
// - BM_ClipSavingFrameGaps: the render thread draws while a 30 fps GUI
//   timer posts the plans; once the ring of 10 s is full, the longest gap
//   between GUI frames over 5 s without saving and while the whole ring is
//   saved as an H.264 clip (`saving_gap_periods`, goal: under 2).
// Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/video_delay_bench
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/compositor.h"
#include "render/compositor/video_delay_ring.h"
#include "sources/videodelay/saver.h"
#include "sources/videodelay/video_delay_module.h"
#include "gl_bench_main.h"

using namespace brv;

namespace {

constexpr int kW = 1920, kH = 1080;
// Short rounds in many pairs: a change in the machine's load falls mostly
// within one pair, and the median leaves such pairs out.
constexpr int kFramesPerRound = 6;
constexpr int kRoundPairs = 60;

constexpr double kFps = 29.97;

// A Colour input "c" on the program and the video delay input "vd" of
// `seconds` recording the program, with the input's params.
std::shared_ptr<const FrameState> delayState(const json& params, std::vector<std::uint8_t>& pixels,
                                             double seconds = 10) {
  pixels.assign(16 * 9 * 4, 200);
  auto state = std::make_shared<FrameState>();
  state->fps = kFps;
  InputState colour, delay;
  colour.key = "c";
  colour.type = "Colour";
  delay.key = "vd";
  delay.type = "VideoDelay";
  delay.source.delaySeconds = seconds;
  delay.source.params = params;
  state->index = {{"c", 0}, {"vd", 1}};
  state->inputs = {colour, delay};
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = 16;
  f->height = 9;
  f->data[0] = pixels.data();
  f->stride[0] = 16 * 4;
  state->sources["c"].frame = f;
  return state;
}

FramePlan delayPlan(std::shared_ptr<const FrameState> state) {
  FramePlan plan;
  plan.main.active = "c";
  plan.viewInputs = {"vd"};
  plan.state = std::move(state);
  return plan;
}

// One compositor drawing the delay input of 2 s, recording or not.
class DelayFrames {
 public:
  DelayFrames() {
    comp_.init(nullptr);
    comp_.setOutputSize(kW, kH);
    for (bool on : {false, true})
      states_[on] = delayState(json{{"delayRecording", on}}, pixels_[on], 2);
  }
  void setRecording(bool on) { recording_ = on; }
  void frame() { comp_.post(delayPlan(states_[recording_])); }
  void drain() { gpu()->submit(true); }
  // Records until the ring holds all its frames.
  void fill() {
    setRecording(true);
    const int capacity = render::videodelay::capacity(kFps, 2);
    while (comp_.delayFrameCount("vd") < capacity) frame();
    drain();
  }

 private:
  render::Compositor comp_;
  std::vector<std::uint8_t> pixels_[2];
  std::shared_ptr<const FrameState> states_[2];
  bool recording_ = true;
};

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One round's wall time, and the processor time of every thread of the
// process (the device's drawing threads too), in milliseconds.
struct Round {
  double wall = 0, cpu = 0;
};
Round round(DelayFrames& frames, bool recording) {
  frames.setRecording(recording);
  const double cpu = processCpuMs();
  const double wall = bench::roundMs(frames, kFramesPerRound);
  return {wall, processCpuMs() - cpu};
}

void BM_VideoDelayRecordingCost(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  {
    DelayFrames frames;
    frames.fill();
    round(frames, false);  // the stopped arm's first frames
    double recordingMs = 0, stoppedMs = 0;
    std::vector<double> costs, cpuCosts;
    for (auto _ : state) {
      for (int pair = 0; pair < kRoundPairs; ++pair) {
        // Alternating which arm goes first cancels a drift of the load.
        const bool recordingFirst = pair % 2 == 0;
        const Round first = round(frames, recordingFirst);
        const Round second = round(frames, !recordingFirst);
        const Round& recording = recordingFirst ? first : second;
        const Round& stopped = recordingFirst ? second : first;
        recordingMs += recording.wall;
        stoppedMs += stopped.wall;
        costs.push_back((recording.wall - stopped.wall) / kFramesPerRound);
        cpuCosts.push_back((recording.cpu - stopped.cpu) / kFramesPerRound);
      }
    }
    const double perFrame = bench::median(costs);
    const double frameCount = double(costs.size()) * kFramesPerRound;
    state.counters["recording_ms"] = recordingMs / frameCount;
    state.counters["stopped_ms"] = stoppedMs / frameCount;
    state.counters["recording_cost_ms"] = perFrame;
    state.counters["recording_share"] = perFrame / (1000 / kFps);
    // The processor time the recording adds, summed over all threads: less
    // swayed by other work on the machine than the wall time.
    state.counters["recording_cpu_ms"] = bench::median(cpuCosts);
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_VideoDelayRecordingCost)->Unit(benchmark::kMillisecond)->Iterations(1);

double largestGap(const std::vector<double>& times) {
  double largest = 0;
  for (std::size_t i = 1; i < times.size(); ++i)
    largest = std::max(largest, times[i] - times[i - 1]);
  return largest;
}

void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_ClipSavingFrameGaps(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  QTemporaryDir folder;
  for (auto _ : state) {
    render::Compositor comp;
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
    comp.startThread();
    std::vector<std::uint8_t> pixels[2];
    const auto recording = delayState(json::object(), pixels[0]);
    const auto saving = delayState(json{{"delaySaving", true}}, pixels[1]);
    bool savingNow = false;
    std::vector<double> ticks;
    QElapsedTimer clock;
    clock.start();
    // The GUI thread's frames: post a plan, note the time.
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
      comp.post(delayPlan(savingNow ? saving : recording));
      ticks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    });
    frames.start(static_cast<int>(1000 / kFps));
    runEventsFor(10500);  // the ring fills
    ticks.clear();
    runEventsFor(5000);
    const double idleGap = largestGap(ticks);

    ticks.clear();
    QEventLoop done;
    QString result = "did not finish";
    const videodelay::RingReader reader =
        videodelay::compositorRingReader([&]() -> Compositor* { return &comp; });
    videodelay::Saver::Hooks hooks;
    hooks.count = reader.count;
    hooks.frames = reader.frames;
    hooks.setSaving = [&](const std::string&, bool on) { savingNow = on; };
    hooks.complete = [&](videodelay::Saver&, const QString& e) {
      result = e;
      done.quit();
    };
    const double start = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    {
      savingNow = true;
      videodelay::Saver saver("vd", static_cast<int>(10 * kFps), folder.path() + "/clip.mp4",
                              false, "Brivane Video Codec", kFps, hooks);
      saver.start(&frames, &QTimer::timeout);
      QTimer::singleShot(180000, &done, &QEventLoop::quit);
      done.exec();
      state.counters["clip_frames"] = saver.taken();
    }
    const double savingMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 - start;
    const double savingGap = largestGap(ticks);
    frames.stop();
    comp.stopThread();
    device->makeCurrent();
    if (!result.isEmpty()) state.SkipWithError(result.toUtf8().constData());
    const double period = 1000 / kFps;
    state.counters["idle_gap_ms"] = idleGap;
    state.counters["saving_gap_ms"] = savingGap;
    state.counters["idle_gap_periods"] = idleGap / period;
    state.counters["saving_gap_periods"] = savingGap / period;
    state.counters["saving_s"] = savingMs / 1000;
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_ClipSavingFrameGaps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runGlBenchmarks(argc, argv); }
