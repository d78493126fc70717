// The frame clock and loop: runs one frame per period of the production's
// frame rate (or per frame of the clock input), steps the switcher and the
// sources, posts the frame plan to the compositor, reads the meters, and
// publishes the run-time status.
//
// GUI thread only, except `clockFrameArrived` and `clockFramePending`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/frame/run_time_status.h"
#include "engine/status/cpu_stats.h"

class QObject;

namespace brv {

class Activators;
class FramePlanner;
class FrameTimer;
class InputChecks;
class MixBuilder;
class SourceManager;
class Store;
class Switcher;
class TimeBase;
struct EngineDevices;

class FrameLoop {
 public:
  // `context` is the GUI-thread object clock frames are queued to.
  FrameLoop(Store& store, const TimeBase& time, const EngineDevices& devices, Switcher& switcher,
            Activators& activators, SourceManager& sources, MixBuilder& mix,
            FramePlanner& planner, InputChecks& checks, QObject& context);
  ~FrameLoop();

  // Replaces the frame timer (before start; tests).
  void setTimer(std::unique_ptr<FrameTimer> timer);
  // Called after every frame (the engine's `frameRendered`).
  void setOnFrameRendered(std::function<void()> fn) { onFrameRendered_ = std::move(fn); }

  // Follows the clock input's frames and takes the timer's shots; the first
  // frame runs at the next turn of the event loop after `runFirstFrame`.
  void start();
  void runFirstFrame();
  // Stops the timer and forgets the clock input.
  void stop();

  // Runs one frame at engine time `now`.
  void frame(double now);
  // Re-evaluates `clockProblem` and the compositor's clocked mode, at most
  // every 500 ms.
  void checkClock(double now);
  // Makes the input with this key (or nobody, for an empty key) the clock
  // input; a virtual input's origin takes its place.
  void setClockSource(const std::string& key);
  // The clock input published a frame (queued from its thread).
  void onClockFrame(const std::string& key);
  // A clock input is set and delivered a frame within the last two periods.
  bool genlocked() const;

  // The clock input published a frame; any thread (the source's own).
  void clockFrameArrived(const std::string& key);
  // A clock frame call waits in the event queue; any thread.
  bool clockFramePending() const { return clockFramePending_.load(); }
  void setClockFramePending(bool pending) { clockFramePending_.store(pending); }

  std::uint64_t frameCount() const { return frameCount_; }
  // Key of the clock input; empty: timer mode.
  const std::string& clockSource() const { return clockSource_; }
  // The clock input the automatic rule chose last.
  const std::string& autoClockSource() const { return autoClockSource_; }
  // Current warning about the clock input.
  const std::string& clockProblem() const { return clockProblem_; }

  // The last published run-time status; never null.
  std::shared_ptr<const RunTimeStatus> runTimeStatus() const { return runTimeStatus_; }
  // Publishes a status made elsewhere until the next frame publishes its
  // own (tests of its readers).
  void publish(std::shared_ptr<const RunTimeStatus> status);

 private:
  void tick();
  void runFrameCaught(double now);
  void stepInputs(double now, bool& changed);
  // How long after its slot (a timer frame's, else the frame's own start)
  // the running frame is now.
  double slotLateMs(double frameStart) const;
  // The playback-time and countdown triggers of every input.
  void checkInputs(double now);
  // The level triggers of the inputs, from this frame's meters.
  void checkMeters();
  void updateAlerts(double now);
  void chooseClockInput();
  void updateStatistics(double now);
  void publishRunTimeStatus(double now);

  Store& store_;
  const TimeBase& time_;
  const EngineDevices& devices_;
  Switcher& switcher_;
  Activators& activators_;
  SourceManager& sources_;
  MixBuilder& mix_;
  FramePlanner& planner_;
  InputChecks& checks_;
  QObject& context_;
  std::unique_ptr<FrameTimer> timer_;
  std::function<void()> onFrameRendered_;

  double nextDeadline_ = 0;
  // The slot on the frame grid the running timer frame stands for; below 0
  // outside a timer frame (a clock input's frame stands for its own time).
  double slotMs_ = -1;
  std::uint64_t frameCount_ = 0;
  std::string clockSource_;
  std::string autoClockSource_;
  std::string clockProblem_;
  double lastClockCheck_ = 0;
  double lastClockFrame_ = -1e9;  // time of the last frame run by the clock input
  std::int64_t lastClockSequence_ = 0;
  double lastFrameTime_ = 0;
  std::atomic<bool> clockFramePending_{false};
  std::shared_ptr<const RunTimeStatus> runTimeStatus_ = std::make_shared<const RunTimeStatus>();
  // The figures of the last statistics run (render rate and times, dropped
  // frames, the audio mixer's counters), copied into each published status.
  RunTimeStatus statistics_;
  std::uint64_t flywheelSeen_ = 0;
  double lastStatsTime_ = 0;
  std::uint32_t lastRenderedCount_ = 0;
  double droppedCarry_ = 0;
  double lastPublish_ = 0;
  CpuStats cpu_;
};

}  // namespace brv
