/*
 * Carries frames between two threads through a ring of two slots, with mutex_ guarding the slots,
 * the counters and the closed flag.
 */
#include <chrono>
#include <utility>

#include "outputs/netvideo/netout/sender.h"

namespace brv::netout {

void FrameQueue::push(Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    if (count_ == 2) {
      head_ ^= 1;
      count_ = 1;
      ++dropped_;
    }
    // When full with head_ 0, head_ becomes 1 and count_ 1, so (1 + 1) % 2 writes slot 0, the one
    // just abandoned.
    std::swap(slots_[(head_ + count_) % 2], frame);
    ++count_;
  }
  ready_.notify_one();
}

bool FrameQueue::pop(Frame& out, int timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The deadline is fixed before the loop, so spurious wakeups don't lengthen the wait.
  while (count_ == 0 && !closed_)
    if (ready_.wait_until(lock, deadline) == std::cv_status::timeout) break;
  if (closed_ || count_ == 0) return false;
  std::swap(slots_[head_], out);
  head_ ^= 1;
  --count_;
  return true;
}

void FrameQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::int64_t FrameQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace brv::netout
