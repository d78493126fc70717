// A live capture of a rectangle of the X11 root window (one screen's part
// of the desktop), read on a thread of its own at a fixed rate.
#pragma once

#include <QRect>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sources/video_frame.h"

namespace brv::x11 {

class ScreenStream {
 public:
  ScreenStream() = default;
  ~ScreenStream();
  ScreenStream(const ScreenStream&) = delete;
  ScreenStream& operator=(const ScreenStream&) = delete;

  // Called on the capture thread, never after stop returns.
  std::function<void(std::shared_ptr<const VideoFrame>)> onFrame;

  // Starts reading the rectangle (clipped to the root window) `fps` times a
  // second. False with the reason when the display cannot be reached.
  bool start(const QRect& area, double fps, std::string* error);
  void stop();

 private:
  void run(QRect area, double intervalMs);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::mutex frameMutex_;
  bool active_ = false;
};

}  // namespace brv::x11
