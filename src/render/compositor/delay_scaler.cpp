/*
 * Scales delay ring pictures on worker threads, passing each job through three lists under one
 * mutex: submit puts it in `waiting_`, a worker moves it to `running_` while it scales, and the
 * result rests in `done_` until take empties that list. A job counts against the bound in all
 * three, so a caller that stops taking soon has its jobs refused. `wake_` rouses the workers,
 * `idle_` the callers of wait.
 */
#include "render/compositor/delay_scaler.h"

#include <algorithm>

#include "render/compositor/planes_rgba.h"

namespace brv::render {

DelayScaler::DelayScaler(int threads, int bound)
    : threadCount_(std::max(threads, 1)), bound_(std::max(bound, 1)) {}

DelayScaler::~DelayScaler() {
  {
    // The joins come after this lock is released, since a worker needs the mutex to finish its job
    // and see `stopping_`. That flag is tested before `held_`, so held workers leave too.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool DelayScaler::submit(Job job) {
  // The last row needs no padding: a picture 2 wide and 3 high with a stride of 12 must hold 12 *
  // 2 + 8 = 32 bytes.
  if (!job.from || job.width <= 0 || job.height <= 0 || job.fromWidth <= 0 || job.fromHeight <= 0 ||
      job.fromStride < job.fromWidth * 4 ||
      job.from->size() < qsizetype(job.fromStride) * (job.fromHeight - 1) + job.fromWidth * 4)
    return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    const std::size_t queued = waiting_.size() + running_.size() + done_.size();
    if (queued >= static_cast<std::size_t>(bound_)) return false;
    // A ring used again loses its forgotten mark, or the new job's picture would be thrown away as
    // well. A refused job leaves the mark alone.
    std::erase(forgotten_, job.ring);
    waiting_.push_back(std::move(job));
    if (threads_.empty())
      for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
  return true;
}

std::vector<DelayScaler::Done> DelayScaler::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void DelayScaler::wait(std::uint64_t ring) {
  std::unique_lock lock(mutex_);
  const auto busy = [&] {
    const auto of = [&](const Job& j) { return j.ring == ring; };
    return std::any_of(waiting_.begin(), waiting_.end(), of) ||
           std::any_of(running_.begin(), running_.end(), of);
  };
  // A held worker would never finish: waiting lets it go for this ring.
  if (held_ && busy()) {
    held_ = false;
    wake_.notify_all();
    idle_.wait(lock, [&] { return !busy(); });
    held_ = true;
    return;
  }
  idle_.wait(lock, [&] { return !busy(); });
}

void DelayScaler::forget(std::uint64_t ring) {
  std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [&](const Job& j) { return j.ring == ring; });
  std::erase_if(done_, [&](const Done& d) { return d.ring == ring; });
  if (std::any_of(running_.begin(), running_.end(), [&](const Job& j) { return j.ring == ring; }))
    forgotten_.push_back(ring);
  // Removing the waiting jobs may be all that a caller of wait still needed.
  idle_.notify_all();
}

int DelayScaler::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiting_.size() + running_.size() + done_.size());
}

bool DelayScaler::accepts() const {
  std::lock_guard lock(mutex_);
  return !stopping_ &&
         waiting_.size() + running_.size() + done_.size() < static_cast<std::size_t>(bound_);
}

void DelayScaler::hold(bool on) {
  {
    std::lock_guard lock(mutex_);
    held_ = on;
  }
  wake_.notify_all();
}

void DelayScaler::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (!held_ && !waiting_.empty()); });
    if (stopping_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // The entry in `running_` carries no picture, so `job` holds the worker's sole reference and
    // its reset after scaling lets go of it.
    Job shown = job;
    shown.from.reset();
    running_.push_back(std::move(shown));
    lock.unlock();

    // The ring's slot as the Copy program draws the picture over it.
    auto pixels =
        std::make_shared<QByteArray>(qsizetype(job.width) * job.height * 4, Qt::Uninitialized);
    const ScaledCell cell{0, 0, double(job.width), double(job.height), 0, 0, job.width, job.height};
    rgbaScaled(reinterpret_cast<const std::uint8_t*>(job.from->constData()), job.fromWidth,
               job.fromHeight, job.fromStride, cell, job.height, 0, job.height,
               reinterpret_cast<std::uint8_t*>(pixels->data()), job.width * 4);
    job.from.reset();  // the picture handed over goes back to its owner at once

    lock.lock();
    const auto at = std::find_if(running_.begin(), running_.end(), [&](const Job& j) {
      return j.ring == job.ring && j.serial == job.serial;
    });
    if (at != running_.end()) running_.erase(at);
    const bool dropped =
        std::find(forgotten_.begin(), forgotten_.end(), job.ring) != forgotten_.end();
    if (!dropped) done_.push_back({job.ring, job.serial, job.target, std::move(pixels)});
    // Two workers may be scaling for one ring, so the mark stays until the last of them finishes;
    // cleared earlier, the second picture would reach `done_`.
    if (dropped && std::none_of(running_.begin(), running_.end(),
                                [&](const Job& j) { return j.ring == job.ring; }))
      std::erase(forgotten_, job.ring);
    idle_.notify_all();
  }
}

}  // namespace brv::render
