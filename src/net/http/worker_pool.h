// The HTTP server's worker pool: a fixed base of threads that always run,
// growing under load up to a largest count; a thread above the base ends
// after an idle time. The queue of waiting connections is unbounded.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace brv::net::http {

class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(std::size_t base, std::size_t max, std::chrono::milliseconds extraIdle);
  ~WorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Threads alive at this moment (for tests).
  std::size_t threadCount();
  // Called (without the pool's lock) when a job is queued while every
  // worker is taken and no more may start: the owner may end a connection
  // to free one.
  void onSaturated(std::function<void()> callback) { onSaturated_ = std::move(callback); }

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };

  void run(Worker* self, bool extra);
  void reapLocked(std::list<Worker>& out);

  const std::size_t base_;
  const std::size_t max_;
  const std::chrono::milliseconds extraIdle_;
  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::function<void()>> jobs_;
  std::list<Worker> workers_;
  std::size_t idle_ = 0;
  std::size_t alive_ = 0;
  bool shutdown_ = false;
  std::function<void()> onSaturated_;
};

}  // namespace brv::net::http
