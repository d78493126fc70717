// Carries one job from a worker thread to the GUI thread and waits a
// bounded time for its value, so that worker threads never touch the
// production themselves.
//
// A job the GUI thread has not started by the time limit is withdrawn
// (nullopt), so a retried request never runs a function twice; one it has
// started is waited for to its end, however long past the limit, so that
// its caller is told it ran. Only the stop flag gives up on a running job
// (its effects stay, its value is dropped).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/queued_call.h"

namespace brv::net {

// How often a waiting caller looks at its stop flag.
inline constexpr int kGuiWaitSliceMs = 50;

template <typename Job>
auto runOnGui(Job job, const std::atomic<bool>* stop, int timeoutMs)
    -> std::optional<std::invoke_result_t<Job&>> {
  using R = std::invoke_result_t<Job&>;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return std::nullopt;
  if (QThread::currentThread() == app->thread()) return job();

  enum class Phase { Waiting, Running, Done, Withdrawn };
  struct Shared {
    std::mutex mutex;
    std::condition_variable condition;
    Phase phase = Phase::Waiting;
    std::optional<R> result;
    std::exception_ptr error;
  };
  auto shared = std::make_shared<Shared>();

  const bool posted = queueCall(app, [shared, job = std::move(job)]() mutable {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->phase == Phase::Withdrawn) return;
      shared->phase = Phase::Running;
    }
    std::optional<R> value;
    std::exception_ptr error;
    try {
      value.emplace(job());
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->result = std::move(value);
      shared->error = error;
      shared->phase = Phase::Done;
    }
    shared->condition.notify_all();
  });
  if (!posted) return std::nullopt;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (shared->phase != Phase::Done) {
    const auto now = std::chrono::steady_clock::now();
    const bool stopped = stop && stop->load(std::memory_order_acquire);
    if (stopped || (now >= deadline && shared->phase == Phase::Waiting)) {
      if (shared->phase == Phase::Waiting) shared->phase = Phase::Withdrawn;
      return std::nullopt;
    }
    const auto slice = now + std::chrono::milliseconds(kGuiWaitSliceMs);
    shared->condition.wait_until(
        lock, shared->phase == Phase::Waiting ? std::min(deadline, slice) : slice);
  }
  if (shared->error) std::rethrow_exception(shared->error);
  return std::move(shared->result);
}

}  // namespace brv::net
