// The hand-over from the render thread to a camera's worker: at most two
// frames wait; a third pushes the oldest out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "outputs/vcam/backend.h"

namespace brv::vcam {

class FrameQueue {
 public:
  // Moves `frame` in behind the waiting ones; `frame` gets the storage of
  // a dropped frame back when one was dropped, else the pixels' storage of
  // a frame the worker is done with, for the next picture to be put in.
  void push(Frame& frame);
  // The oldest waiting frame; false after `wait` without one or once
  // stopped. The pixels `out` held are kept for push to hand back.
  bool pop(Frame& out, std::chrono::milliseconds wait);
  void stop();
  std::int64_t dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Frame> frames_;
  std::vector<std::uint8_t> spare_;  // the storage of a frame sent, one at most
  bool stopped_ = false;
  std::int64_t dropped_ = 0;
};

}  // namespace brv::vcam
