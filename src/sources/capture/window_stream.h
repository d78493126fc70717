// A live capture of one application window: finds the window of a saved
// target, reads it at the asked rate on a thread of its own (through the
// Composite extension when the server has it, so covered parts read too),
// follows the window's size and reports once, with a reason, when capture
// ends by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/sources/video_frame.h"

namespace brv::wincap {

class Stream {
 public:
  Stream();
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Set before start; called on the capture thread with the stream's lock
  // held, never after stop returns. They must not call start or stop.
  std::function<void(std::shared_ptr<const VideoFrame>)> onFrame;
  std::function<void(const std::string&)> onStopped;  // at most once per start

  // Stops any earlier capture, finds the target's window and starts. False
  // with the reason written when it cannot. `allowSubstitute` lets the
  // largest window of the same application stand in for a missing one.
  bool start(const std::string& target, double fps, bool showCursor, std::string* error,
             bool allowSubstitute);
  void stop();
  // From a successful start until stop or the next start, also after an end.
  bool running() const;

  // The stream's frame size, following the window's size; tests read it.
  int configuredWidth() const;
  int configuredHeight() const;
  std::uint32_t lastWindowId() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The minimum interval between frames for a rate: the rate is clamped to
// 1..120 and truncated to whole frames per second.
double frameIntervalMs(double fps);

}  // namespace brv::wincap
