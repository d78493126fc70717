/*
 * Jobs posted from other threads pass through a mutex-guarded deque to one worker thread, which
 * takes them out singly and runs each with the lock released.
 */
#include "call/job_queue.h"

#include <QDebug>
#include <exception>

namespace brv::call {

// thread_ is the last member declared, so the mutex, the deque and stop_ exist before run()
// starts.
JobQueue::JobQueue() : thread_([this] { run(); }) {}

JobQueue::~JobQueue() { stop(); }

void JobQueue::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void JobQueue::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // Woken with an empty deque means stop_ is set; jobs still queued at the stop run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      qWarning().noquote() << "Brivane Call:" << e.what();
    } catch (...) {
    }
  }
}

}  // namespace brv::call
