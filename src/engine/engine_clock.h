// The engine's sources of time. The engine reads its monotonic time and the
// wall clock through EngineClock and arms its frame timer through FrameTimer,
// so tests can run the engine in virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QObject;

namespace brv {

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // Monotonic milliseconds since the clock was made.
  virtual double elapsedMs() const = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wallMs() const = 0;
};

// The system's steady clock and wall clock.
std::unique_ptr<EngineClock> makeSystemClock();

// A clock that moves only when told to; for tests.
class ManualClock : public EngineClock {
 public:
  explicit ManualClock(double elapsedMs = 0, std::int64_t wallMs = 0)
      : elapsedMs_(elapsedMs), wallMs_(wallMs) {}
  double elapsedMs() const override { return elapsedMs_; }
  std::int64_t wallMs() const override { return wallMs_; }
  void advance(double ms) {
    elapsedMs_ += ms;
    wallMs_ += static_cast<std::int64_t>(ms);
  }
  void setWallMs(std::int64_t ms) { wallMs_ = ms; }

 private:
  double elapsedMs_;
  std::int64_t wallMs_;
};

// The engine's time base, shared by its services: the clock (replaced by
// tests to run in virtual time) and the production's frame rate.
class TimeBase {
 public:
  TimeBase() : clock_(makeSystemClock()) {}
  // Engine milliseconds; any thread.
  double now() const { return clock_->elapsedMs(); }
  // Milliseconds since the Unix epoch.
  std::int64_t wallMs() const { return clock_->wallMs(); }
  void setClock(std::unique_ptr<EngineClock> clock) {
    if (clock) clock_ = std::move(clock);
  }
  // Frames per second of the production.
  double fps() const { return fps_; }
  void setFps(double fps) { fps_ = fps; }

 private:
  std::unique_ptr<EngineClock> clock_;
  double fps_ = 29.97;
};

// A single-shot timer: `start` arms it (replacing a pending shot), `stop`
// disarms it, and `onTimeout` runs on the owner's thread when it fires.
class FrameTimer {
 public:
  virtual ~FrameTimer() = default;
  virtual void start(int ms) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

  std::function<void()> onTimeout;
};

// A precise single-shot Qt timer living on the thread of `context`.
std::unique_ptr<FrameTimer> makeQtFrameTimer(QObject* context);

}  // namespace brv
