#include "app/autosave.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/queued_call.h"

namespace brv {

namespace {

class QtAutosaveTimer : public AutosaveTimer {
 public:
  explicit QtAutosaveTimer(bool repeating) {
    timer_.setSingleShot(!repeating);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (timeout) timeout();
    });
  }
  void start(int intervalMs) override { timer_.start(intervalMs); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class InlineWriter : public BackgroundWriter {
 public:
  void submit(Job job, Done done) override {
    const bool ok = job();
    if (done) done(ok);
  }
  void waitIdle() override {}
};

class ThreadWriter;
// The thread writer whose thread this is, if any.
thread_local ThreadWriter* writerOfThisThread = nullptr;

class ThreadWriter : public BackgroundWriter {
 public:
  ThreadWriter() : thread_([this] { run(); }) {}
  ~ThreadWriter() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void submit(Job job, Done done) override {
    submitFor(std::move(job), std::move(done), false, {});
  }

  void submitFor(Job job, Done done, bool remote, const QString& file) override {
    {
      std::lock_guard lock(mutex_);
      Entry entry{std::move(job), std::move(done), file, ++given_, !remote};
      (remote ? remote_ : own_).push_back(std::move(entry));
      if (!remote) ++ownLeft_;
    }
    wake_.notify_all();
  }

  void submitAt(std::chrono::steady_clock::time_point notBefore, Job job, Done done) override {
    {
      std::lock_guard lock(mutex_);
      Entry entry{std::move(job), std::move(done), {}, ++given_, true};
      auto at = later_.begin();
      while (at != later_.end() && at->first <= notBefore) ++at;
      later_.emplace(at, notBefore, std::move(entry));
      ++ownLeft_;
    }
    wake_.notify_all();
  }

  void waitIdle() override {
    std::unique_lock lock(mutex_);
    hasten();
    idle_.wait(lock,
               [this] { return own_.empty() && remote_.empty() && later_.empty() && !busy_; });
    report(lock);
  }

  bool waitIdleFor(std::chrono::milliseconds atMost) override {
    std::unique_lock lock(mutex_);
    hasten();
    const bool idle = idle_.wait_for(lock, atMost, [this] {
      return own_.empty() && remote_.empty() && later_.empty() && !busy_;
    });
    report(lock);
    return idle;
  }

  void waitOwnWrites() override {
    std::unique_lock lock(mutex_);
    hasten();
    idle_.wait(lock, [this] { return ownLeft_ == 0; });
    report(lock);
  }

  // Within a remote caller's job: the own writes given meanwhile run now,
  // but not one of the file that job writes, which keeps its place.
  void letOwnWritesGo() {
    std::unique_lock lock(mutex_);
    if (!runningRemote_) return;
    promoteDue(std::chrono::steady_clock::now());
    while (!own_.empty() && !remoteAhead(own_.front()) &&
           (own_.front().file.isEmpty() || own_.front().file != runningFile_)) {
      Entry entry = std::move(own_.front());
      own_.pop_front();
      runJob(entry, lock, false);
    }
  }

 private:
  struct Entry {
    Job job;
    Done done;
    QString file;
    std::uint64_t given = 0;  // the order it was given in
    bool own = true;
  };

  // A remote caller's write of the same file as `own` was given before it.
  bool remoteAhead(const Entry& own) const {
    if (own.file.isEmpty()) return false;
    for (const Entry& waiting : remote_)
      if (waiting.given < own.given && waiting.file == own.file) return true;
    return false;
  }

  // The next job: the program's own first, unless a remote caller's write
  // of the same file was given before it (the remote writes keep their own
  // order, so those ahead of that one go too).
  Entry takeNext() {
    std::deque<Entry>* from = own_.empty() || remoteAhead(own_.front()) ? &remote_ : &own_;
    Entry entry = std::move(from->front());
    from->pop_front();
    return entry;
  }

  // The writes given for later whose time has come join the own writes,
  // behind those given before it came (under the lock).
  void promoteDue(std::chrono::steady_clock::time_point now) {
    while (!later_.empty() && later_.front().first <= now) {
      own_.push_back(std::move(later_.front().second));
      later_.pop_front();
    }
  }

  // A wait for the writer: the writes given for later start now.
  void hasten() {
    if (later_.empty()) return;
    promoteDue(std::chrono::steady_clock::time_point::max());
    wake_.notify_all();
  }

  // Runs a job taken off a queue, the lock released meanwhile, and notes
  // its result; `outer`: the writer's job of the moment, not one run inside
  // a remote caller's.
  void runJob(Entry& entry, std::unique_lock<std::mutex>& lock, bool outer) {
    if (outer) {
      busy_ = true;
      runningRemote_ = !entry.own;
      runningFile_ = entry.file;
    }
    lock.unlock();
    bool ok = false;
    try {
      ok = entry.job();
    } catch (...) {
      ok = false;
    }
    lock.lock();
    if (outer) {
      busy_ = false;
      runningRemote_ = false;
      runningFile_.clear();
    }
    if (entry.own) --ownLeft_;
    results_.emplace_back(std::move(entry.done), ok);
    idle_.notify_all();
    // The results are reported on the GUI thread's next turn.
    queueCall(&context_, [this] { deliver(); });
  }

  // Reports the finished jobs now rather than on a later turn.
  void report(std::unique_lock<std::mutex>& lock) {
    std::deque<std::pair<Done, bool>> results;
    results.swap(results_);
    lock.unlock();
    for (auto& [done, ok] : results)
      if (done) done(ok);
  }

  void run() {
    writerOfThisThread = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      // The writes given for later wait here, the thread free for the rest;
      // a writer that stops writes them first.
      promoteDue(stopping_ ? std::chrono::steady_clock::time_point::max()
                           : std::chrono::steady_clock::now());
      if (own_.empty() && remote_.empty()) {
        if (stopping_) return;  // nothing left
        if (later_.empty()) {
          wake_.wait(lock);
        } else {
          // The wait reads its time again when it wakes, after the lock is
          // taken back: by then a wait for the writer may have taken the
          // write off the queue, so it waits on a copy.
          const std::chrono::steady_clock::time_point due = later_.front().first;
          wake_.wait_until(lock, due);
        }
        continue;
      }
      Entry entry = takeNext();
      runJob(entry, lock, true);
    }
  }

  void deliver() {
    std::deque<std::pair<Done, bool>> results;
    {
      std::lock_guard lock(mutex_);
      results.swap(results_);
    }
    for (auto& [done, ok] : results)
      if (done) done(ok);
  }

  QObject context_;  // lives on the creating (GUI) thread; queued calls die with it
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Entry> own_;     // the program's own writes
  std::deque<Entry> remote_;  // remote callers' writes
  // Own writes given for later, soonest first, with the time they may start.
  std::deque<std::pair<std::chrono::steady_clock::time_point, Entry>> later_;
  std::deque<std::pair<Done, bool>> results_;
  std::uint64_t given_ = 0;
  int ownLeft_ = 0;             // own writes given and not yet run
  bool runningRemote_ = false;  // the job running is a remote caller's
  QString runningFile_;         // and writes this file
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

void BackgroundWriter::letOwnWritesGo() {
  if (writerOfThisThread) writerOfThisThread->letOwnWritesGo();
}

std::unique_ptr<BackgroundWriter> makeThreadWriter() { return std::make_unique<ThreadWriter>(); }

std::unique_ptr<BackgroundWriter> makeInlineWriter() { return std::make_unique<InlineWriter>(); }

std::unique_ptr<AutosaveTimer> makeQtAutosaveTimer(bool repeating) {
  return std::make_unique<QtAutosaveTimer>(repeating);
}

Autosave::Autosave(Hooks hooks, const AutosaveTimerFactory& timers,
                   std::unique_ptr<BackgroundWriter> writer)
    : hooks_(std::move(hooks)),
      delay_(timers(false)),
      period_(timers(true)),
      writer_(writer ? std::move(writer) : makeInlineWriter()) {
  delay_->timeout = [this] { onDelay(); };
  period_->timeout = [this] { onPeriod(); };
}

void Autosave::setIntervals(int delayMs, int periodMs) {
  delayMs_ = delayMs;
  periodMs_ = periodMs;
  if (period_->isActive()) period_->start(periodMs_);
}

void Autosave::start() { period_->start(periodMs_); }

void Autosave::onChanged() {
  // A running delay is not restarted: a burst of edits is written once,
  // counted from its first edit.
  if (hooks_.revision() != savedRevision_ && !delay_->isActive()) delay_->start(delayMs_);
}

void Autosave::onDelay() {
  if (std::exchange(againWhole_, false))
    write(true);
  else if (hooks_.revision() != savedRevision_)
    write(false);
}

void Autosave::onPeriod() {
  // Also when nothing changed since the last write, as long as there are
  // unsaved changes.
  if (hooks_.unsaved() && hooks_.revision() != 0) write(false);
}

void Autosave::write(bool whole) {
  if (writing_) {
    again_ = true;
    againWhole_ = againWhole_ || whole;
    return;
  }
  writing_ = true;
  const std::uint64_t revision = hooks_.revision();
  whole = whole || !hooks_.keep;
  writer_->submit(whole ? hooks_.snapshot() : hooks_.keep(), [this, revision, whole](bool ok) {
    writing_ = false;
    // Revisions only grow; a late report never moves the saved one back.
    if (ok) savedRevision_ = std::max(savedRevision_, revision);
    if (ok && whole) wholeRevision_ = std::max(wholeRevision_, revision);
    // What changed while it was written goes on the next turn, so that a
    // save waiting for the writer writes first.
    if (std::exchange(again_, false) && !delay_->isActive()) delay_->start(0);
  });
}

bool Autosave::saveNow() {
  writer_->waitIdle();
  const std::uint64_t revision = hooks_.revision();
  if (!hooks_.snapshot()()) return false;
  savedRevision_ = std::max(savedRevision_, revision);
  wholeRevision_ = std::max(wholeRevision_, revision);
  return true;
}

void Autosave::flush() {
  writer_->waitIdle();
  againWhole_ = false;
  if (hooks_.revision() != wholeRevision_) saveNow();
}

}  // namespace brv
