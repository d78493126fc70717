// A fullscreen screen: a present target of the GPU device showing one view,
// fed the newest picture of each frame by the render thread and shown by
// its own present thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/view_kind.h"

namespace brv::render {

struct Screen {
  void* target = nullptr;  // from Gpu::createScreen; not owned
  ViewKind view;
  bool limitedRange = false;
  bool stop = false;
  std::shared_ptr<void> retained;  // the newest picture
  int srcWidth = 0;
  int srcHeight = 0;
  std::int64_t frame = -1;      // frame of the newest picture
  std::int64_t presented = -1;  // frame of the picture presented last
  std::mutex mutex;
  std::condition_variable cv;
  std::thread thread;
};

}  // namespace brv::render
