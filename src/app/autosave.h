// When the Last Preset is written without being asked: shortly after an
// edit (one write for a burst of edits, with the state of that moment) and
// periodically while the production has unsaved changes.
//
// A write has two parts: a snapshot of the state taken on the GUI thread,
// and the job that writes that snapshot. The timed writes keep the state
// (`keep`: the parts that changed, in the way back's store) and run the job
// on a background writer, so the GUI thread, which also runs the frame
// loop, never waits for the disk. A whole write (`snapshot`: the Last
// Preset's file) is made when the program must leave a file behind: an
// explicit save or a flush waits for the writer and writes at once.
//
// The timers come from a factory so that tests can run them on a virtual
// clock. GUI thread only.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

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

// Runs write jobs one at a time and reports each result back on the GUI
// thread. The program's own writes (the operator's saves, checkpoints, the
// Last Preset) run in the order they were given; a remote caller's write
// runs after every one of them given before it starts, so a controller
// saving in a loop never holds the operator's save behind its own. Only a
// remote caller's write of the same file keeps its place ahead of an
// operator's write given after it: the newer bytes end up in the file.
// A write given for later (submitAt) waits for its time beside the queues,
// never on the writer's thread: what is given meanwhile runs before it.
class BackgroundWriter {
 public:
  using Job = std::function<bool()>;
  using Done = std::function<void(bool ok)>;
  virtual ~BackgroundWriter() = default;
  // One of the program's own writes.
  virtual void submit(Job job, Done done) = 0;
  // A write of `file` (empty: of no file a remote caller may write) asked
  // for by a remote caller (`remote`) or by the program.
  virtual void submitFor(Job job, Done done, bool remote, const QString& file) {
    (void)remote;
    (void)file;
    submit(std::move(job), std::move(done));
  }
  // One of the program's own writes that starts no sooner than
  // `notBefore`, for a write that paces itself: until then the writer runs
  // the jobs given meanwhile, remote callers' too, and a wait for the
  // writer (waitIdle, waitOwnWrites) starts it at once. Writers without a
  // thread of their own run it at once.
  virtual void submitAt(std::chrono::steady_clock::time_point notBefore, Job job, Done done) {
    (void)notBefore;
    submit(std::move(job), std::move(done));
  }
  // Blocks until every job given so far has run; their results are
  // reported before it returns.
  virtual void waitIdle() = 0;
  // The same for at most `atMost`: false when jobs were still left then
  // (the results in by then are reported). Writers without a thread of
  // their own have none left.
  virtual bool waitIdleFor(std::chrono::milliseconds atMost) {
    (void)atMost;
    waitIdle();
    return true;
  }
  // Blocks until every one of the program's own writes given so far has
  // run (and what had to go before them); the results in by then are
  // reported before it returns. Remote callers' writes may still wait.
  virtual void waitOwnWrites() { waitIdle(); }
  // Called by a remote caller's job between the steps of its write (on a
  // writer's own thread; elsewhere it does nothing): the program's own
  // writes given meanwhile run there and then, so the operator's save waits
  // for one step of a remote write rather than all of it.
  static void letOwnWritesGo();
};

// Jobs on a thread of their own; results come back through the event loop.
std::unique_ptr<BackgroundWriter> makeThreadWriter();
// Jobs run at once on the calling thread (tests on virtual time).
std::unique_ptr<BackgroundWriter> makeInlineWriter();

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
    // Takes the snapshot to write (GUI thread); the job writes the Last
    // Preset's file from it and returns true on success (any thread).
    std::function<BackgroundWriter::Job()> snapshot;
    // The same for the timed writes, which keep the state where a crash
    // finds it at the cost of what changed; empty: they write the file.
    std::function<BackgroundWriter::Job()> keep;
  };

  explicit Autosave(Hooks hooks, const AutosaveTimerFactory& timers = makeQtAutosaveTimer,
                    std::unique_ptr<BackgroundWriter> writer = makeThreadWriter());

  // Changes the delay after an edit and the period of the periodic save. A
  // running periodic timer restarts with the new period.
  void setIntervals(int delayMs, int periodMs);

  // Starts the periodic save; it runs until the object goes.
  void start();
  // The production changed: starts the delay unless it runs already or
  // nothing was edited since the last write.
  void onChanged();
  // Writes the file now, after the writes in progress; on success the
  // current revision counts as saved.
  bool saveNow();
  // Keeps the Last Preset now, without waiting for the delay: the state
  // (its parts that changed), or the file where no state is kept, on the
  // background writer. While a write is still to finish no other is taken:
  // the changes made meanwhile are written once it has, so a show slower to
  // write than it changes holds one snapshot, not a queue of them, and its
  // Last Preset lags at most one write behind.
  void saveInBackground() { write(false); }
  // Writes the file when the revision has moved since the last file
  // written (the timed writes may have kept the state since).
  void flush();

  std::uint64_t savedRevision() const { return savedRevision_; }
  // The revision of the last file written.
  std::uint64_t wholeRevision() const { return wholeRevision_; }
  // The writer of the Last Preset, which other saves share so that files
  // are written one at a time (see BackgroundWriter for their order).
  BackgroundWriter& writer() { return *writer_; }
  bool delayRunning() const { return delay_->isActive(); }

 private:
  void onDelay();
  void onPeriod();
  // A timed write (the state, when `keep` is given) or a whole one.
  void write(bool whole);

  Hooks hooks_;
  std::unique_ptr<AutosaveTimer> delay_;
  std::unique_ptr<AutosaveTimer> period_;
  int delayMs_ = kDelayMs;
  int periodMs_ = kPeriodMs;
  std::uint64_t savedRevision_ = 0;
  std::uint64_t wholeRevision_ = 0;
  bool writing_ = false;     // a write is on the writer
  bool again_ = false;       // one was asked for meanwhile
  bool againWhole_ = false;  // and it was a whole one
  // Last, so that it goes first: it finishes its job while the rest lives.
  std::unique_ptr<BackgroundWriter> writer_;
};

}  // namespace brv
