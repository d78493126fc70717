/*
 * Implements the engine's real time sources, a steady clock with wall time and a one-shot Qt
 * timer, behind two factory functions.
 */
#include "engine/engine_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace brv {

namespace {

class SystemClock : public EngineClock {
 public:
  SystemClock() { timer_.start(); }
  // Dividing nanoseconds as a double keeps fractions of a millisecond: 1,500,000 ns gives 1.5.
  double elapsedMs() const override { return static_cast<double>(timer_.nsecsElapsed()) / 1e6; }
  std::int64_t wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

 private:
  QElapsedTimer timer_;
};

class QtFrameTimer : public FrameTimer {
 public:
  explicit QtFrameTimer(QObject* context) {
    // A QTimer must be started and stopped on the thread it lives on, so it joins the context's
    // thread before any use.
    if (context) timer_.moveToThread(context->thread());
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    // The timer is its own receiver, so the callback runs on the timer's thread; onTimeout is read
    // at each firing and may be assigned after construction.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (onTimeout) onTimeout();
    });
  }
  void start(int ms) override { timer_.start(ms < 0 ? 0 : ms); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<EngineClock> makeSystemClock() { return std::make_unique<SystemClock>(); }

std::unique_ptr<FrameTimer> makeQtFrameTimer(QObject* context) {
  return std::make_unique<QtFrameTimer>(context);
}

}  // namespace brv
