// One background thread that runs posted jobs in order: the blocking work of
// the call service (answering offers, closing sessions, the certificate).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace brv::call {

class JobQueue {
 public:
  JobQueue();
  ~JobQueue();
  // Dropped silently once the queue has stopped.
  void post(std::function<void()> job);
  // Runs what is queued, then joins the thread. Idempotent.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace brv::call
