/*
 * Hands frames over by moving their pixel storage instead of copying it, so buffers circle between
 * the render thread and the worker. stop is final: nothing clears it, and frames still waiting are
 * not delivered.
 */
#include "outputs/vcam/frame_queue.h"

namespace brv::vcam {

void FrameQueue::push(Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    Frame spare;
    if (frames_.size() >= 2) {
      spare = std::move(frames_.front());
      frames_.pop_front();
      dropped_ += 1;
    }
    frames_.push_back(std::move(frame));
    // No frame was dropped, or it had no storage: hand back what pop kept, so the next picture can
    // reuse it.
    if (spare.pixels.capacity() == 0) spare.pixels.swap(spare_);
    frame = std::move(spare);
  }
  ready_.notify_one();
}

bool FrameQueue::pop(Frame& out, std::chrono::milliseconds wait) {
  std::vector<std::uint8_t> sent;  // freed after the lock is released
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, wait, [this] { return stopped_ || !frames_.empty(); })) return false;
  if (stopped_ || frames_.empty()) return false;
  sent.swap(out.pixels);
  out = std::move(frames_.front());
  frames_.pop_front();
  if (spare_.capacity() == 0) spare_.swap(sent);
  return true;
}

void FrameQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

std::int64_t FrameQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace brv::vcam
