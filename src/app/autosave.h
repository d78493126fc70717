// When the Last Preset is written without being asked: shortly after an
// edit (one write for a burst of edits, with the state of that moment) and
// periodically while the production has unsaved changes.
//
// The timers come from a factory so that tests can run them on a virtual
// clock. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace brv {

// One timer of the autosave. `timeout` is called when it fires.
class AutosaveTimer {
 public:
  virtual ~AutosaveTimer() = default;
  // (Re)starts the timer with the given interval.
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;

  std::function<void()> timeout;
};

// Makes a single-shot timer (`repeating` false) or a repeating one.
using AutosaveTimerFactory = std::function<std::unique_ptr<AutosaveTimer>(bool repeating)>;

// Timers on the Qt event loop.
std::unique_ptr<AutosaveTimer> makeQtAutosaveTimer(bool repeating);

class Autosave {
 public:
  static constexpr int kDelayMs = 1500;
  static constexpr int kPeriodMs = 60000;

  struct Hooks {
    std::function<std::uint64_t()> revision;  // the store's edit revision
    std::function<bool()> unsaved;            // the production's unsaved flag
    std::function<bool()> write;              // writes the Last Preset; true on success
  };

  explicit Autosave(Hooks hooks, const AutosaveTimerFactory& timers = makeQtAutosaveTimer);

  // Changes the delay after an edit and the period of the periodic save. A
  // running periodic timer restarts with the new period.
  void setIntervals(int delayMs, int periodMs);

  // Starts the periodic save; it runs until the object goes.
  void start();
  // The production changed: starts the delay unless it runs already or
  // nothing was edited since the last write.
  void onChanged();
  // Writes now; on success the current revision counts as saved.
  bool saveNow();
  // Writes when the revision has moved since the last successful write.
  void flush();

  std::uint64_t savedRevision() const { return savedRevision_; }
  bool delayRunning() const { return delay_->isActive(); }

 private:
  void onDelay();
  void onPeriod();

  Hooks hooks_;
  std::unique_ptr<AutosaveTimer> delay_;
  std::unique_ptr<AutosaveTimer> period_;
  int delayMs_ = kDelayMs;
  int periodMs_ = kPeriodMs;
  std::uint64_t savedRevision_ = 0;
};

}  // namespace brv
