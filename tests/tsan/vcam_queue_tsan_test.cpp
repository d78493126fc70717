// A virtual camera's frame queue under ThreadSanitizer: the render thread's
// stand-in puts each picture in the storage the queue handed back while a
// worker takes frames and reads them. Every frame taken is whole and newer
// than the one before, and each frame pushed is taken or counted as
// dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "outputs/vcam/frame_queue.h"

namespace {

using brv::vcam::Frame;
using brv::vcam::FrameQueue;

TEST(VirtualCameraQueue, StorageGoesRoundWhileAWorkerTakesFrames) {
  constexpr int kFrames = 400;
  constexpr std::size_t kSize = 64 * 1024;
  FrameQueue queue;
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  std::thread worker([&] {
    Frame frame;
    std::int64_t last = -1;
    while (true) {
      if (!queue.pop(frame, std::chrono::milliseconds(20))) {
        if (done.load()) return;
        continue;
      }
      const std::uint8_t mark = frame.pixels.front();
      if (frame.pixels.size() != kSize || std::any_of(frame.pixels.begin(), frame.pixels.end(),
                                                      [&](std::uint8_t b) { return b != mark; }))
        torn += 1;
      if (frame.timeUs <= last) backwards += 1;
      last = frame.timeUs;
      taken += 1;
      if (taken % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  Frame pending;
  for (int n = 0; n < kFrames; ++n) {
    pending.pixels.resize(kSize);
    std::fill(pending.pixels.begin(), pending.pixels.end(), static_cast<std::uint8_t>(n));
    pending.timeUs = n;
    queue.push(pending);
    if (n % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Nothing new comes: the worker empties the queue, then stops.
  while (queue.dropped() + taken.load() < kFrames)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  queue.stop();
  worker.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(queue.dropped() + taken.load(), kFrames);
}

}  // namespace
