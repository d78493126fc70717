// Timing of synchronous program captures: a worker thread waits for each
// freshly finished frame (told by the compositor's frame hook) and captures
// the program view at once, while the GUI thread keeps its events flowing.
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "state/test_hooks.h"
#include "updater/harness/test_api.h"

namespace brv {

namespace {

// One measurement's frame count, advanced by the frame hook.
struct CaptureWait {
  std::mutex m;
  std::condition_variable cv;
  std::int64_t frames = 0;
};

std::atomic<CaptureWait*> active{nullptr};

const char* const kCaptureName = "harness-capturenow";
// Packed 4:2:2 (UYVY), the capture format the timing is about.
constexpr int kUyvy = 3;

}  // namespace

QString TestApi::captureNowStats(int frames, int w, int h) {
  const TestOperations::Operation* capture = TestOperations::find("captureNow");
  if (frames <= 0) return "0,0,0.0,0.0";
  // Without a compositor no frame ever finishes: every capture fails.
  if (!capture) return QString("0,%1,0.0,0.0").arg(frames);

  static bool hooked = false;
  if (!hooked && TestOperations::find("addFrameHook")) {
    const TestFrameHook hook = [](std::int64_t, double) {
      CaptureWait* wait = active.load();
      if (!wait) return;
      {
        std::lock_guard lock(wait->m);
        ++wait->frames;
      }
      wait->cv.notify_one();
    };
    subsystem("addFrameHook", {QVariant::fromValue(hook)}, {});
    hooked = true;
  }

  CaptureWait wait;
  CaptureWait* expected = nullptr;
  if (!active.compare_exchange_strong(expected, &wait)) {
    scriptError("captureNowStats: another measurement is running");
    return {};
  }
  int successes = 0;
  int failures = 0;
  std::vector<double> durations;
  std::atomic<bool> done{false};
  // Bound for a compositor that stops finishing frames: what is not
  // captured by then counts as failed.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(2000 + 500 * frames);

  const auto work = [&] {
    std::int64_t seen = 0;
    while (successes + failures < frames) {
      if (Clock::now() >= giveUp) {
        failures = frames - successes;
        break;
      }
      bool moved = false;
      {
        std::unique_lock lock(wait.m);
        moved = wait.cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(500),
                                   [&] { return wait.frames > seen; });
        if (moved) seen = wait.frames;
      }
      if (!moved) continue;
      const Clock::time_point start = Clock::now();
      QByteArray bytes;
      try {
        bytes = (*capture)({QString(kCaptureName), w, h, kUyvy}).toByteArray();
      } catch (...) {
        bytes.clear();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!bytes.isEmpty()) {
        ++successes;
        durations.push_back(ms);
      } else {
        ++failures;
      }
    }
    done = true;
  };

  std::thread worker;
  try {
    worker = std::thread(work);
  } catch (const std::system_error& e) {
    active = nullptr;
    scriptError(QString("captureNowStats: no worker thread: %1").arg(e.what()));
    return {};
  }
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  tick.start(20);
  loop.exec();
  worker.join();
  active = nullptr;
  subsystem("releaseCapture", {QString(kCaptureName)}, {});

  std::sort(durations.begin(), durations.end());
  const double median = durations.empty() ? 0 : durations[durations.size() / 2];
  const double longest = durations.empty() ? 0 : durations.back();
  return QString("%1,%2,%3,%4")
      .arg(successes)
      .arg(failures)
      .arg(median, 0, 'f', 1)
      .arg(longest, 0, 'f', 1);
}

}  // namespace brv
