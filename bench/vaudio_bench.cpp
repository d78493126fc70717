// The latency of a click from the master bus to another application that
// records "Brivane Master" (parec of brivane_master); then the same click
// played by one pacat into the master's device and into a null sink with a
// remap source loaded by hand with pactl, on one private PulseAudio started
// here. Prints the medians and the ratio of the two pacat routes. Skips
// when PulseAudio or its tools are missing. (While the application runs,
// its feed stream plays into the master's device; the hand-made sink has
// only pacat.)
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/pulse/virtual_audio.h"
#include "bench_main.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "state/app_settings.h"

namespace brv {

namespace {

using Clock = std::chrono::steady_clock;

class TapEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    auto tap = std::make_shared<AudioTap>(source, channels);
    taps.push_back(tap);
    return tap;
  }
  void removeTap(const std::shared_ptr<AudioTap>& tap) override { std::erase(taps, tap); }
  std::vector<std::shared_ptr<AudioTap>> taps;
};

int run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool answers() { return run("pactl", {"info"}) == 0; }

// A private server in a folder of its own; stopped by its process id.
struct Server {
  QTemporaryDir dir;
  QProcess process;
  bool ok = false;
  Server() {
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + dir.path() + "/pulse/native").toLocal8Bit());
    process.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=file:" + dir.path() + "/pa.log",
                                 "-L", "module-native-protocol-unix", "-L", "module-null-sink sink_name=speakers"});
    for (int i = 0; i < 200 && !answers(); ++i) QThread::msleep(50);
    ok = answers();
  }
  ~Server() {
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
  }
};

// Plays silence in 10 ms blocks with a click every 500 ms through `write`
// while `recorder` records the route; answers the click-to-heard delays.
template <typename Write>
std::vector<double> clickDelays(QProcess& recorder, Write&& write, int clicks) {
  std::vector<float> block(960, 0.0f);
  std::vector<double> delays;
  QByteArray pending;
  const auto start = Clock::now();
  long written = 0;
  Clock::time_point clickAt{};
  bool waiting = false;
  const auto deadline = start + std::chrono::seconds(30 + clicks);
  while (int(delays.size()) < clicks && Clock::now() < deadline) {
    const long due = long(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 10);
    for (; written <= due; ++written) {
      std::fill(block.begin(), block.end(), 0.0f);
      // A click the route lost (a feed that drops a backlog, a server that
      // fell behind) is given up after a second.
      if (waiting && Clock::now() - clickAt > std::chrono::seconds(1)) waiting = false;
      if (!waiting && written >= 100 && written % 50 == 0) {  // after a settling second
        std::fill(block.begin(), block.begin() + 96, 0.9f);
        clickAt = Clock::now();
        waiting = true;
      }
      write(block);
    }
    recorder.waitForReadyRead(2);
    pending += recorder.readAllStandardOutput();
    const int whole = int(pending.size() / 8) * 8;
    std::vector<float> frames(std::size_t(whole / 4));
    std::memcpy(frames.data(), pending.constData(), std::size_t(whole));
    pending.remove(0, whole);
    if (!waiting) continue;
    for (float v : frames)
      if (v > 0.5f) {
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - clickAt).count());
        waiting = false;
        break;
      }
  }
  return delays;
}

QProcess* startRecorder(const QString& source) {
  auto* p = new QProcess;
  p->start("parec", {"-d", source, "--latency-msec=10", "--raw", "--format=float32le", "--rate=48000", "--channels=2"});
  p->waitForStarted();
  return p;
}

void stopProcess(QProcess* p) {
  p->closeWriteChannel();
  p->terminate();
  if (!p->waitForFinished(5000)) p->kill();
  delete p;
}

// Clicks played by pacat into `sink`, heard by parec of `source`.
std::vector<double> pacatRoute(const QString& sink, const QString& source, int clicks) {
  QProcess player;
  player.start("pacat", {"--playback", "-d", sink, "--latency-msec=10", "--raw", "--format=float32le",
                         "--rate=48000", "--channels=2"});
  player.waitForStarted();
  // pacat connects before anything is written, so no backlog of silence
  // waits in its pipe ahead of the clicks.
  QThread::msleep(1500);
  QProcess* rec = startRecorder(source);
  const auto delays = clickDelays(*rec, [&](const std::vector<float>& blk) {
    player.write(reinterpret_cast<const char*>(blk.data()), qint64(blk.size() * sizeof(float)));
    player.waitForBytesWritten(0);
  }, clicks);
  stopProcess(rec);
  player.closeWriteChannel();
  player.terminate();
  if (!player.waitForFinished(5000)) player.kill();
  return delays;
}

void BM_ClickToRecorder(benchmark::State& state) {
  for (const char* tool : {"pulseaudio", "pactl", "parec", "pacat"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      state.SkipWithError((std::string(tool) + " is not installed").c_str());
      return;
    }
  Server server;
  if (!server.ok) {
    state.SkipWithError("the private PulseAudio did not start");
    return;
  }
  constexpr int kClicks = 12;
  double ours = 0, hand = 0;
  for (auto _ : state) {
    // The master's device, made by the host side and fed from its tap.
    TapEngine engine;
    AudioOutputsSettings settings;
    settings.master.virtualDevice = true;
    settings.virtualInputs = false;
    vaudio::applyDevices(engine, settings);
    if (engine.taps.empty()) {
      state.SkipWithError("no master device");
      return;
    }
    AudioRing& ring = engine.taps[0]->ring;
    QProcess* rec = startRecorder("brivane_master");
    const auto feed = clickDelays(*rec, [&](const std::vector<float>& b) { ring.write(b.data(), b.size() / 2); }, kClicks);
    stopProcess(rec);
    // The same player into the master's device and into one made by hand.
    const auto a = pacatRoute("brivane_master_feed", "brivane_master", kClicks);
    vaudio::resetDevices(true);
    run("pactl", {"load-module", "module-null-sink", "sink_name=hand_feed", "rate=48000", "channels=2",
                  "format=float32le"});
    run("pactl", {"load-module", "module-remap-source", "source_name=hand_master", "master=hand_feed.monitor", "rate=48000", "channels=2"});
    const auto b = pacatRoute("hand_feed", "hand_master", kClicks);
    if (feed.empty() || a.empty() || b.empty()) {
      std::printf("clicks heard: master bus %zu, pacat to Brivane Master %zu, by hand %zu\n", feed.size(), a.size(),
                  b.size());
      state.SkipWithError("a click was not heard");
      return;
    }
    std::printf("click from the master bus to parec of Brivane Master: %.1f ms (%zu clicks)\n", bench::median(feed),
                feed.size());
    ours = bench::median(a);
    hand = bench::median(b);
    std::printf("pacat click to parec: through Brivane Master %.1f ms (%zu clicks), through a null sink and remap "
                "source loaded by hand %.1f ms (%zu clicks), ratio %.2f\n",
                ours, a.size(), hand, b.size(), ours / hand);
    std::fflush(stdout);
  }
  state.counters["brivane_ms"] = ours;
  state.counters["by_hand_ms"] = hand;
  state.counters["ratio"] = hand > 0 ? ours / hand : 0;
}
BENCHMARK(BM_ClickToRecorder)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace brv

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
