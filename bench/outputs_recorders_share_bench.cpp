// Render-thread cost of the outputs' frame hook for two recorders sharing
// one 1920x1080 capture group against one recorder alone, in the same run:
// both recorders record "Output 1" at 1920x1080 into MP4 files in a
// temporary folder from synthetic NV12 pictures at 25 fps. Prints the mean
// and 95th-percentile hook time of each phase and their ratio (target 1.05
// or less).
// Run by hand: ./build/bench/outputs_recorders_share_bench [seconds per phase, default 20]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/tap_reader.h"
#include "outputs/manager/capture_source.h"
#include "outputs/manager/outputs.h"
#include "state/settings_recording.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A capture as the compositor hands it over: one picture's bytes copied.
class CopiedPictures : public brv::out::CaptureSource {
 public:
  int captureAll(const std::string&, const brv::ViewKind&, int w, int h, int, const PixelCallback& cb,
                 std::int64_t frame) override {
    const size_t bytes = static_cast<size_t>(w * h * 3 / 2);
    if (source_.size() != bytes) source_.assign(bytes, 128);
    source_[static_cast<size_t>(frame) % bytes] ^= 1;
    cb(std::vector<std::uint8_t>(source_.begin(), source_.end()), 0);
    return 1;
  }
  void releaseCapture(const std::string&) override {}

 private:
  std::vector<std::uint8_t> source_;
};

struct HookTimes {
  double meanUs = 0;
  double p95Us = 0;
};

HookTimes phase(int recorders, int seconds) {
  auto& o = brv::Outputs::get();
  auto& list = brv::Store::get().settings.recording.recorders;
  for (size_t i = 0; i < list.size(); ++i) list[i].enabled = static_cast<int>(i) < recorders;
  o.startRecording();
  std::vector<double> times;
  const auto period = std::chrono::milliseconds(40);
  auto next = std::chrono::steady_clock::now();
  static std::int64_t frame = 0;
  for (int i = 0; i < seconds * 25; ++i) {
    const std::int64_t t0 = brv::enc::nowUs();
    o.onFrame(frame++, 25);
    times.push_back(static_cast<double>(brv::enc::nowUs() - t0));
    QCoreApplication::processEvents();
    next += period;
    std::this_thread::sleep_until(next);
  }
  size_t groups = 0;
  {
    std::lock_guard lock(o.mutex());
    groups = o.groupsLocked().size();
  }
  o.stopRecording();
  while (!o.stopping().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The first second holds the sessions' start; leave it out.
  times.erase(times.begin(), times.begin() + std::min<size_t>(25, times.size()));
  HookTimes r;
  for (double t : times) r.meanUs += t / static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  r.p95Us = times[times.size() * 95 / 100];
  std::printf("  %d recorder(s), %zu capture group(s): hook mean %.1f us, p95 %.1f us\n", recorders, groups, r.meanUs,
              r.p95Us);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
  QTemporaryDir dir;
  auto& settings = brv::Store::get().settings;
  settings.display.frameRate = "PAL 25p";
  settings.recording.folder = dir.path().toStdString();
  brv::RecorderSettings r;
  r.frameRate = "";
  r.hwEncoder = false;
  r.audio = false;
  settings.recording.recorders = {r, r};
  auto& o = brv::Outputs::get();
  o.hooks.captures = std::make_shared<CopiedPictures>();
  std::printf("recorders sharing a capture group, %d s per phase\n", seconds);
  const HookTimes one = phase(1, seconds);
  const HookTimes two = phase(2, seconds);
  std::printf("two recorders / one, hook mean: %.3f (target <= 1.05)\n", two.meanUs / one.meanUs);
  return 0;
}
