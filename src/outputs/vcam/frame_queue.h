// The hand-over from the render thread to a camera's worker: at most two
// frames wait; a third pushes the oldest out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "outputs/vcam/backend.h"

namespace brv::vcam {

class FrameQueue {
 public:
  // Moves `frame` in behind the waiting ones; `frame` gets the storage of
  // a dropped frame back when one was dropped.
  void push(Frame& frame);
  // The oldest waiting frame; false after `wait` without one or once
  // stopped.
  bool pop(Frame& out, std::chrono::milliseconds wait);
  void stop();
  std::int64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Frame> frames_;
  bool stopped_ = false;
  std::int64_t dropped_ = 0;
};

}  // namespace brv::vcam
