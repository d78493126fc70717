// Frame timing: the GUI frame-time recording, the render-side recording
// that the compositor supplies, and stalls of the GUI thread.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "engine/compositor.h"
#include "engine/engine.h"
#include "state/test_hooks.h"
#include "updater/harness/test_api.h"

namespace brv {

namespace {

// Counts from the steady clock's own epoch, so only differences between two values mean anything.
// Changes of the system time cannot create false gaps.
double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The render-side recording, shared with the render thread's frame hook.
struct RenderRecording {
  // More frames than this (over two hours at 30 fps) are not recorded.
  static constexpr size_t kLimit = 1 << 18;
  std::mutex m;  // guards the members below
  // times and numbers grow together under the lock: index i in both is the same frame, which
  // renderGapsList relies on.
  std::vector<double> times;
  std::vector<std::int64_t> numbers;
  bool on = false;
  double t0 = 0;        // steady-clock ms of the last renderGapsStart; 0 before the first
  bool hooked = false;  // GUI thread only

  // The one instance lives until the program ends, so the reference held by the frame hook stays
  // valid after renderGapsStart returns.
  static RenderRecording& get() {
    static RenderRecording r;
    return r;
  }
};

}  // namespace

void TestApi::frameGapsStart() {
  static QElapsedTimer t;
  static QMetaObject::Connection c;
  // Drops the connection of an earlier start; with both in place, each frame would be recorded
  // twice. On the first call there is nothing to drop.
  QObject::disconnect(c);
  frameTimes.clear();
  t.restart();
  c = connect(&engine_, &Engine::frameRendered, this,
              [this] { frameTimes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6); });
}

QString TestApi::frameGaps() {
  double largest = 0;
  // A gap needs two frames, so the wait before the first frame is not counted and fewer than two
  // frames give 0. Frames at 10, 43 and 110 ms give "67.0,3".
  for (size_t i = 1; i < frameTimes.size(); ++i)
    largest = std::max(largest, frameTimes[i] - frameTimes[i - 1]);
  return QString("%1,%2").arg(largest, 0, 'f', 1).arg(frameTimes.size());
}

QString TestApi::frameGapsList(double minMs) {
  QStringList entries;
  for (size_t i = 1; i < frameTimes.size(); ++i) {
    const double gap = frameTimes[i] - frameTimes[i - 1];
    // An entry is the second at which the gap ended, then its length in ms: a 67 ms gap ending at
    // 1234 ms reads "1.23+67". A gap of exactly minMs is left out.
    if (gap > minMs)
      entries << QString("%1+%2").arg(frameTimes[i] / 1000.0, 0, 'f', 2).arg(gap, 0, 'f', 0);
  }
  return entries.join(' ');
}

void TestApi::renderGapsStart() {
  RenderRecording& r = RenderRecording::get();
  // The hook is added once, and only when the operation exists; otherwise hooked stays false and a
  // later start tries again.
  if (!r.hooked && TestOperations::find("addFrameHook")) {
    const TestFrameHook hook = [&r](std::int64_t number, double) {
      // Stamped before the lock is taken, so time spent waiting for the lock does not count as a
      // late frame.
      const double now = steadyMs();
      std::lock_guard lock(r.m);
      if (!r.on || r.times.size() >= RenderRecording::kLimit) return;
      r.times.push_back(now);
      r.numbers.push_back(number);
    };
    subsystem("addFrameHook", {QVariant::fromValue(hook)}, {});
    r.hooked = true;
  }
  std::lock_guard lock(r.m);
  r.times.clear();
  r.numbers.clear();
  r.on = true;
  r.t0 = steadyMs();
}

QString TestApi::renderGaps() {
  RenderRecording& r = RenderRecording::get();
  double largest = 0;
  size_t count = 0;
  {
    // The lock covers only the scan. It is released before the calls below, so the render thread's
    // hook does not wait for them.
    std::lock_guard lock(r.m);
    for (size_t i = 1; i < r.times.size(); ++i)
      largest = std::max(largest, r.times[i] - r.times[i - 1]);
    count = r.times.size();
  }
  const Compositor* compositor = engine_.compositor();
  const std::uint64_t repeated = compositor ? compositor->flywheelFrames.load() : 0;
  const qlonglong presented = subsystem("presentedFrames", {}, 0).toLongLong();
  return QString("%1,%2,%3,%4").arg(largest, 0, 'f', 1).arg(count).arg(repeated).arg(presented);
}

QString TestApi::renderGapsList(double minMs) {
  RenderRecording& r = RenderRecording::get();
  std::lock_guard lock(r.m);
  QStringList entries;
  for (size_t i = 1; i < r.times.size(); ++i) {
    const std::int64_t skipped = r.numbers[i] - r.numbers[i - 1] - 1;
    const double gap = r.times[i] - r.times[i - 1];
    // A skipped frame number is listed however short the gap. Frames 10 and 13, stamped 1400 and
    // 1500 ms after t0, read "1.50+100/2": two frames missing.
    if (skipped == 0 && gap <= minMs) continue;
    entries << QString("%1+%2%3")
                   .arg((r.times[i] - r.t0) / 1000.0, 0, 'f', 2)
                   .arg(gap, 0, 'f', 0)
                   .arg(skipped == 0 ? QString() : QString("/%1").arg(skipped));
  }
  return entries.join(' ');
}

double TestApi::renderClock() {
  RenderRecording& r = RenderRecording::get();
  std::lock_guard lock(r.m);
  // Shares its zero with the times in renderGapsList, so a script can place its own actions among
  // those entries.
  return steadyMs() - r.t0;
}

QString TestApi::renderLog(double seconds) {
  return subsystem("renderLog", {seconds}, QString("{}")).toString();
}

void TestApi::stallRender(int ms) { subsystem("stallRender", {ms}, {}); }

void TestApi::blockGui(int ms) {
  QElapsedTimer t;
  t.start();
  // Spins without handling events, so the GUI thread is truly held; sleep() below waits the same
  // time but keeps events running.
  while (t.elapsed() < ms) {
  }
}

void TestApi::sleep(int ms) {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // A negative time counts as 0. Timers, input and repaints run inside the loop, so state may have
  // changed when the call returns.
  timer.start(std::max(ms, 0));
  loop.exec();
}

}  // namespace brv
