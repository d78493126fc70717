// The clock input: an input whose frame arrivals drive the frame loop, the
// checks that keep it honest and the way back to the timer.
#include <QString>
#include <cmath>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine_devices.h"
#include "engine/engine_clock.h"
#include "engine/frame/frame_loop.h"
#include "engine/frame/frame_timing.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"

namespace brv {

namespace {

constexpr double kClockCheckIntervalMs = 500.0;

std::string format(const char* pattern, double a, double b = 0) {
  return QString::asprintf(pattern, a, b).toStdString();
}

}  // namespace

void FrameLoop::checkClock(double now) {
  if (now >= lastClockCheck_ && now - lastClockCheck_ < kClockCheckIntervalMs) return;
  lastClockCheck_ = now;
  const double fps = time_.fps();
  Compositor* compositor = devices_.compositor.get();

  std::string problem;
  if (!clockSource_.empty()) {
    const Source* s = sources_.ownSource(clockSource_);
    const InputState* in = std::as_const(store_).input(clockSource_);
    const double measured = s ? s->measuredFps() : 0.0;
    if (s && measured > 0) {
      if (std::abs(measured - fps) / std::max(fps, 1.0) < 0.03) {
        // A lower limit while a problem stands, so the warning does not
        // flicker on and off around one value.
        const double period = fps > 1 ? 1000.0 / fps : 1000.0;
        const double limit = period * (clockProblem_.empty() ? 0.3 : 0.2);
        const double jitter = s->jitterMs.load();
        if (jitter > limit) problem = format("frames arrive irregularly (\u00b1%.0f ms)", jitter);
      } else {
        problem = format("input delivers %.2f frames/s, production %.2f", measured, fps);
      }
    } else if (in && in->fps > 0) {
      const double f = in->fps;
      const bool same = std::abs(f - fps) / (fps > 1 ? fps : 1.0) < 0.01;
      const bool twice = std::abs(f - 2.0 * fps) / std::max(2.0 * fps, 1.0) < 0.01;
      if (!same && !twice) problem = format("%.2f fps \u2260 %.2f fps", f, fps);
    }
  }
  clockProblem_ = problem;

  bool clocked = false;
  if (!clockSource_.empty()) {
    const Source* s = sources_.source(clockSource_);
    clocked = s && problem.empty() && s->measuredFps() > 0;
  }
  if (compositor) compositor->setClocked(clocked);
}

void FrameLoop::setClockSource(const std::string& key) {
  clockSource_ = key;
  if (const InputState* in = std::as_const(store_).input(key); in && !in->virtualOf.empty())
    clockSource_ = in->virtualOf;
  sources_.markClockSource(clockSource_);
  clockProblem_.clear();
  lastClockCheck_ = -1e9;
  lastClockSequence_ = 0;
  const double t = time_.now();
  checkClock(t);
  if (key.empty()) {
    // Back to timer mode at once.
    nextDeadline_ = std::max(t, lastFrameTime_ + frame::periodMs(time_.fps()));
    timer_->start(frame::timerDelay(nextDeadline_ - t));
  }
}

void FrameLoop::onClockFrame(const std::string& key) {
  clockFramePending_.store(false);
  if (key != clockSource_ || !clockProblem_.empty()) return;
  const Source* s = sources_.source(key);
  const std::int64_t sequence = s ? s->feed->counter.load(std::memory_order_acquire) : 0;
  const std::int64_t previous = lastClockSequence_;
  if (s && sequence == previous) return;  // no new frame
  Compositor* compositor = devices_.compositor.get();
  const bool renderThread = compositor && compositor->threadRunning();
  if (renderThread && !compositor->clocked()) return;

  lastClockSequence_ = sequence;
  timer_->stop();
  const double t = time_.now();
  runFrameCaught(t);
  // Without a render thread every frame is drawn here: catch up one frame
  // when arrivals were skipped.
  if (!renderThread && previous != 0 && previous + 1 < sequence) runFrameCaught(time_.now());

  lastClockFrame_ = t;
  lastFrameTime_ = t;
  // The timer takes over when no clock frame comes within 1.5 periods.
  const double fallback = 1.5 * frame::periodMs(time_.fps());
  nextDeadline_ = t + fallback;
  timer_->start(static_cast<int>(std::ceil(fallback)));
}

bool FrameLoop::genlocked() const {
  if (clockSource_.empty()) return false;
  const double fps = time_.fps();
  const Compositor* compositor = devices_.compositor.get();
  const double limit = 2.0 * frame::periodMs(fps);
  if (compositor && compositor->clocked()) return compositor->sinceClockMs() < limit;
  return time_.now() - lastClockFrame_ < limit;
}

}  // namespace brv
