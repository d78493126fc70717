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
// - BM_DelayBesideFfmpeg: a 50p show whose video delay input of the default
//   2 s (a 960x540 ring) records the program, shown on the program itself
//   (/0) or as a full-size view beside a Colour program (/1), its plans
//   posted 50 times a second and drawn by the render thread for 10 s, first
//   on quiet cores, then beside one busy loop per core; in the same seconds on the same cores
//   FFmpeg does the same ring work at the same rate: a 1080p50 picture scaled to the ring's 960x540
//   RGBA, held back by the ring's 100 frames (tpad puts the 100 frames in front, so the picture of
//   frame n comes out at n + 100) and scaled back up to 1080p for the output. Both print frames a
//   second and processor milliseconds per frame. Run it pinned to a few cores
//   (`taskset -c 0-3`), where the loops take their own share.
// - BM_DelayInTheApplication: what the application pays. The application
//   itself starts under its own Xvfb with a HOME and data folder of its own,
//   on a 1080p50 show with one Colour input and a Video Delay input as the
//   Add Input page makes it (source Output, 1920x1080, 5 s): without the
//   delay (/0), with it on preview (/1) and on program (/2), and the same
//   three with a moving program instead, a looping 1080p50 H.264 clip
//   (/0/1, /1/1, /2/1). Once the ring is
//   full it reads the rendered frames a second (`brv.fps()`) once a second
//   for 10 s and the mean render time. Right after, on the same cores,
//   FFmpeg does the delay's work at the same rate: the 1080p50 picture
//   scaled to the ring's 1088x612, held back by the ring's 250 frames and
//   scaled back up to 1080p. `--busy` runs both beside one busy loop per core
//   (goal: at least 45 of the 50 frames a second with the delay on preview
//   and on program, one core beside six loops:
//   `taskset -c 3 ./build/bench/video_delay_bench --busy=6
//   --benchmark_filter=InTheApplication`); `--app` names the program
//   (build/brivane by default).
// Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/video_delay_bench
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "app_run.h"
#include "busy_loops.h"
#include "engine/sources/video_frame.h"
#include "gl_bench_main.h"
#include "render/compositor/compositor.h"
#include "render/compositor/video_delay_ring.h"
#include "sources/videodelay/saver.h"
#include "sources/videodelay/video_delay_module.h"

extern char** environ;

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

// FFmpeg's ring work, started now for `seconds` at 50 fps; its processor
// seconds and frames come from finish().
class FfmpegRing {
 public:
  explicit FfmpegRing(int seconds) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-nostdin",
                                     "-re",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "color=c=0x3060C0:size=1920x1080:rate=50",
                                     "-t",
                                     std::to_string(seconds),
                                     "-vf",
                                     "format=rgba,scale=960:540:flags=bilinear,tpad=start=100,"
                                     "scale=1920:1080:flags=bilinear,format=rgba",
                                     "-f",
                                     "null",
                                     "-"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    clock_gettime(CLOCK_MONOTONIC, &began_);
    if (posix_spawnp(&pid_, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    frames_ = seconds * 50 + 100;
  }
  // Waits for it: wall seconds, processor seconds; false when it failed.
  bool finish(double* wall, double* cpu) {
    if (pid_ <= 0) return false;
    int status = 0;
    rusage usage{};
    const bool ok =
        wait4(pid_, &status, 0, &usage) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    *wall = double(ended.tv_sec - began_.tv_sec) + double(ended.tv_nsec - began_.tv_nsec) / 1e9;
    *cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    return ok;
  }
  int frames() const { return frames_; }

 private:
  pid_t pid_ = 0;
  timespec began_{};
  int frames_ = 0;
};

struct PacedRun {
  double fps = 0, cpuMsPerFrame = 0, worstMs = 0;
};

// The 50p show of BM_DelayBesideFfmpeg, drawn as the application draws:
// the GUI thread posts a plan every 20 ms and the render thread draws them.
class FiftyFrames {
 public:
  explicit FiftyFrames(bool onProgram) {
    comp_.init(nullptr);
    comp_.setOutputSize(kW, kH);
    auto state = std::const_pointer_cast<FrameState>(delayState(json::object(), pixels_));
    state->fps = 50;
    state->inputs[1].source.delaySeconds.reset();  // the default delay
    plan_ = delayPlan(state);
    if (onProgram) {
      plan_.main.active = "vd";
      plan_.viewInputs.clear();
    }
    comp_.addFrameHook([this](long long, double) { drawn_.fetch_add(1); });
  }
  // Fills the ring, then starts the render thread.
  void start() {
    const int capacity = render::videodelay::capacity(50, 2);
    while (comp_.delayFrameCount("vd") < capacity) comp_.post(FramePlan(plan_));
    gpu()->submit(true);
    comp_.startThread();
  }
  void stop() { comp_.stopThread(); }
  // Frames drawn a second and processor milliseconds a frame over `seconds`.
  std::pair<double, double> run(int seconds) {
    QTimer posts;
    posts.setTimerType(Qt::PreciseTimer);
    QObject::connect(&posts, &QTimer::timeout, [this] { comp_.post(FramePlan(plan_)); });
    const int before = drawn_.load();
    const double cpu = processCpuMs();
    QElapsedTimer clock;
    clock.start();
    posts.start(20);
    runEventsFor(seconds * 1000);
    posts.stop();
    const int drawn = std::max(drawn_.load() - before, 1);
    return {drawn * 1000.0 / double(clock.elapsed()), (processCpuMs() - cpu) / drawn};
  }

 private:
  render::Compositor comp_;
  std::vector<std::uint8_t> pixels_;
  FramePlan plan_;
  std::atomic<int> drawn_{0};
};

void BM_DelayBesideFfmpeg(benchmark::State& state) {
  std::unique_ptr<GlGpu> device = bench::useGlDevice(state);
  if (!device) return;
  const bool onProgram = state.range(0) == 0;
  constexpr int kSeconds = 10;
  {
    FiftyFrames frames(onProgram);
    frames.start();
    for (auto _ : state) {
      for (const bool busy : {false, true}) {
        std::unique_ptr<bench::BusyLoops> loops;
        if (busy) loops = std::make_unique<bench::BusyLoops>(std::chrono::seconds(kSeconds + 20));
        FfmpegRing ffmpeg(kSeconds);
        const auto [fps, cpuMs] = frames.run(kSeconds);
        double wall = 0, cpu = 0;
        const bool ok = ffmpeg.finish(&wall, &cpu);
        const char* where = busy ? "beside busy loops" : "quiet cores     ";
        std::printf(
            "%s, delay on %s: ours %.1f fps, %.1f CPU ms a frame; FFmpeg %s%.1f fps (%d frames in "
            "%.1f s), %.1f CPU ms a frame\n",
            where, onProgram ? "program" : "a view ", fps, cpuMs, ok ? "" : "FAILED ",
            ffmpeg.frames() / std::max(wall, 1e-3), ffmpeg.frames(), wall,
            cpu * 1000 / ffmpeg.frames());
        state.counters[busy ? "busy_fps" : "quiet_fps"] = fps;
        state.counters[busy ? "ffmpeg_busy_fps" : "ffmpeg_quiet_fps"] =
            ffmpeg.frames() / std::max(wall, 1e-3);
      }
    }
    frames.stop();
    device->makeCurrent();
  }
  bench::releaseGlDevice(std::move(device));
}
BENCHMARK(BM_DelayBesideFfmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The options of the application runs: the program, and how many busy loops
// run beside them (0: none; -1: one per core).
QString appProgram;
int busyLoopCount = 0;

// FFmpeg doing a default delay's picture work on `seconds` of a 1080p50
// picture read at its rate: wall and processor seconds. Its pictures come
// out behind the ring's 250 frames, so it writes 250 more than it reads.
bool ffmpegDefaultDelay(int seconds, double* wall, double* cpu) {
  std::vector<std::string> args = {
      "ffmpeg",
      "-v",
      "error",
      "-nostdin",
      "-re",
      "-f",
      "lavfi",
      "-t",
      std::to_string(seconds),
      "-i",
      "color=c=0x3050A0:size=1920x1080:rate=50",
      "-vf",
      "format=rgba,scale=1088:612:flags=bilinear,tpad=start=250,scale=1920:1080:flags=bilinear,"
      "format=rgba",
      "-f",
      "null",
      "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  timespec began{}, ended{};
  clock_gettime(CLOCK_MONOTONIC, &began);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  const bool ok =
      wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  clock_gettime(CLOCK_MONOTONIC, &ended);
  *wall = double(ended.tv_sec - began.tv_sec) + double(ended.tv_nsec - began.tv_nsec) / 1e9;
  *cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
         double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
  return ok;
}

void BM_DelayInTheApplication(benchmark::State& state) {
  const int where = static_cast<int>(state.range(0));
  const bool moving = state.range(1) != 0;
  const char* place = where == 0   ? "no delay"
                      : where == 1 ? "delay on preview"
                                   : "delay on program";
  QTemporaryDir dir;
  const QString clip = dir.filePath("moving.mp4");
  if (moving) {
    QProcess make;
    make.start("ffmpeg",
               {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=50", "-t", "12",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
      state.SkipWithError("FFmpeg could not make the clip");
      return;
    }
  }
  const QString programInput =
      moving ? QString(R"({"key": "c", "number": 1, "title": "Clip", "type": "Video",
    "loop": true, "state": "Running", "source": {"path": "%1"}})")
                   .arg(clip)
             : QString(R"({"key": "c", "number": 1, "title": "Colour", "type": "Colour",
    "source": {"colour": "#3050A0"}})");
  const QString data = dir.filePath("data"), home = dir.filePath("home");
  QDir().mkpath(data);
  QDir().mkpath(home);
  bench::writeFile(data + "/settings.json",
                   R"({"display": {"outputSize": "1920x1080", "frameRate": "PAL 50p"}})");
  const QString delay = where == 0 ? QString() : QString(R"(, {"key": "d", "number": 2,
    "title": "Video Delay", "type": "VideoDelay", "source": {"delaySource": "Output",
    "resolution": "1920x1080", "saveCodec": "Brivane Video Codec", "delaySeconds": 5}})");
  const QString preset = dir.filePath("show.brvp");
  bench::writeFile(preset,
                   QString(R"({"format": "Brivane-preset", "version": "1.0.30", "state": {
    "active": "%1", "preview": "%2", "inputs": [%3%4]}})")
                       .arg(where == 2 ? "d" : "c", where == 1 ? "d" : "c", programInput, delay)
                       .toUtf8());
  const QString script = dir.filePath("rates.js");
  bench::writeFile(script, R"(
    brv.sleep(7000);
    var r = [];
    for (var i = 0; i < 10; ++i) { brv.sleep(1000); r.push(brv.fps()); }
    var log = JSON.parse(brv.renderLog(2)), sum = 0;
    for (var i = 0; i < log.length; ++i) sum += log[i].render;
    JSON.stringify({fps: r, render: log.length ? sum / log.length : 0});)");
  qputenv("HOME", home.toUtf8());
  qputenv("BRV_AUDIO_BACKEND", "null");
  for (auto _ : state) {
    std::unique_ptr<bench::BusyLoops> loops;
    if (busyLoopCount != 0)
      loops = std::make_unique<bench::BusyLoops>(std::chrono::seconds(120), busyLoopCount);
    const QByteArray answer = bench::runApp(appProgram, data, script, preset, 120000, {});
    const QJsonObject r = QJsonDocument::fromJson(answer).object();
    std::vector<double> fps;
    for (const QJsonValue& v : r["fps"].toArray()) fps.push_back(v.toDouble());
    if (fps.empty()) {
      state.SkipWithError("the application gave no figures");
      return;
    }
    double wall = 0, cpu = 0;
    const bool ok = where == 0 || ffmpegDefaultDelay(10, &wall, &cpu);
    const double lowest = *std::min_element(fps.begin(), fps.end());
    std::printf("%s program, %s, %s: application %.1f fps (lowest %.1f), render %.1f ms",
                moving ? "moving" : "still", place,
                busyLoopCount ? "beside busy loops" : "quiet cores", bench::median(fps), lowest,
                r["render"].toDouble());
    if (where != 0)
      std::printf("; FFmpeg's same work %s%.1f fps, %.1f CPU ms a frame", ok ? "" : "FAILED ",
                  500 / std::max(wall, 1e-3), cpu * 1000 / 750);
    std::printf("\n");
    std::fflush(stdout);
    state.counters["fps"] = bench::median(fps);
    state.counters["lowest_fps"] = lowest;
    state.counters["render_ms"] = r["render"].toDouble();
    if (where != 0) state.counters["ffmpeg_fps"] = 500 / std::max(wall, 1e-3);
  }
}
BENCHMARK(BM_DelayInTheApplication)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Our own options go before Google Benchmark reads the rest.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--busy") {
      busyLoopCount = -1;
    } else if (a.rfind("--busy=", 0) == 0) {
      busyLoopCount = std::max(1, std::atoi(a.c_str() + 7));
    } else if (a == "--app" && i + 1 < argc) {
      appProgram = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (appProgram.isEmpty()) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    appProgram = QDir::cleanPath(
        QFileInfo(QString::fromLocal8Bit(self, n > 0 ? int(n) : 0)).absolutePath() + "/../brivane");
  }
  int count = static_cast<int>(rest.size());
  return brv::bench::runGlBenchmarks(count, rest.data());
}
