/*
 * Jobs pass through one queue under one mutex: enqueue adds a job and may start a thread, run
 * takes jobs and works on them unlocked, and shutdown lets the queue drain before it joins the
 * threads. A thread cannot join itself, so one that leaves marks its list node finished, and a
 * later enqueue or shutdown joins it.
 */
#include "net/http/worker_pool.h"

namespace brv::net::http {

WorkerPool::WorkerPool(std::size_t base, std::size_t max, std::chrono::milliseconds extraIdle)
    : base_(base), max_(std::max(base, max)), extraIdle_(extraIdle) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < base_; ++i) {
    // A list keeps a node's address through splice and swap, so the pointer given to run stays
    // good until the thread is joined.
    Worker& w = workers_.emplace_back();
    ++alive_;
    w.thread = std::thread(&WorkerPool::run, this, &w, false);
  }
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  std::list<Worker> finished;
  bool saturated = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutdown_) return;
    jobs_.push_back(std::move(fn));
    reapLocked(finished);
    // A notified worker counts as idle until it wakes, so the whole queue is compared: one idle
    // worker and two queued jobs start another thread.
    if (idle_ < jobs_.size() && alive_ < max_) {
      Worker& w = workers_.emplace_back();
      ++alive_;
      w.thread = std::thread(&WorkerPool::run, this, &w, true);
    } else if (idle_ < jobs_.size()) {
      saturated = true;
    }
  }
  condition_.notify_one();
  for (Worker& w : finished) w.thread.join();
  if (saturated && onSaturated_) onSaturated_();
}

void WorkerPool::shutdown() {
  std::list<Worker> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
    all.swap(workers_);
  }
  condition_.notify_all();
  for (Worker& w : all)
    if (w.thread.joinable()) w.thread.join();
}

std::size_t WorkerPool::threadCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return alive_;
}

void WorkerPool::reapLocked(std::list<Worker>& out) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished) {
      auto next = std::next(it);
      out.splice(out.end(), workers_, it);
      it = next;
    } else {
      ++it;
    }
  }
}

void WorkerPool::run(Worker* self, bool extra) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    bool timedOut = false;
    if (extra) {
      timedOut =
          !condition_.wait_for(lock, extraIdle_, [this] { return shutdown_ || !jobs_.empty(); });
    } else {
      condition_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
    }
    --idle_;
    // Jobs queued before shutdown still run: a worker leaves only on an empty queue.
    if (jobs_.empty() && (shutdown_ || timedOut)) break;
    std::function<void()> fn = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
  --alive_;
  self->finished = true;  // joined by the next enqueue or by shutdown
}

}  // namespace brv::net::http
