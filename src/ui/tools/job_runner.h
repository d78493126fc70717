// Runs one long file job at a time on a worker thread for a window, and
// brings its progress and its end back to the GUI thread. The window owns
// the runner (as its child); destroying it cancels a running job and waits
// for the worker, and nothing the job reports afterwards reaches the window.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace brv {

class JobRunner : public QObject {
 public:
  using ProgressFn = std::function<void(double)>;
  using Job = std::function<bool(const std::atomic<bool>& cancel, const ProgressFn& progress,
                                 QString* error)>;
  using Done = std::function<void(bool ok, const QString& error)>;

  JobRunner() = default;
  ~JobRunner() override;

  // Starts `job` on a new worker thread (GUI thread; not while running).
  // `progress` and `done` run on the GUI thread, done exactly once, after
  // every progress value, with `running()` already false.
  void run(Job job, ProgressFn progress, Done done);
  // Asks the running job to stop; it ends through `done` with "Cancelled".
  void cancel();
  bool running() const { return running_; }
  // The flag of the current (or last) run.
  std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancelFlag_; }

 private:
  std::shared_ptr<std::atomic<bool>> cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  bool running_ = false;
  std::thread worker_;
};

}  // namespace brv
