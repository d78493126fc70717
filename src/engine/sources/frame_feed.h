// The hand-over of pictures from one source to the compositor: the latest
// frame, a counter of latest-frame replacements and a short queue for
// sources in queue mode. Shared by pointer between the source, the engine's
// frame snapshots and the render thread, so it may outlive its source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/sources/video_frame.h"

namespace brv {

struct FrameFeed {
  // Frames a queue keeps at most; older ones are dropped.
  static constexpr std::size_t kQueueLimit = 8;

  FrameFeed();

  // This feed among every feed the process made: a counter counts one
  // feed's frames, so a picture is known by the two together (a new source
  // under an input's key starts counting again).
  const std::uint64_t serial;

  std::mutex mutex;  // guards latest, queue and queued
  std::shared_ptr<const VideoFrame> latest;
  std::atomic<std::int64_t> counter{0};                  // frames made current so far
  // The counter of the newest picture that went into a drawn frame.
  std::atomic<std::int64_t> drawn{0};
  std::vector<std::shared_ptr<const VideoFrame>> queue;  // oldest first
  bool queued = false;                                   // the last publication went into the queue
  // Only a multiview shows this feed's pictures (the planner says so each
  // frame): a source may let the work that makes them give way first.
  std::atomic<bool> multiviewOnly{false};
  std::mutex pullMutex;                                  // guards pull
  std::function<void()> pull;

  // Appends to the queue, keeping the newest kQueueLimit frames; the counter
  // moves only when the consumer advances.
  void push(std::shared_ptr<const VideoFrame>&& frame);
  // Makes the frame current, empties the queue and counts the replacement.
  void setLatest(std::shared_ptr<const VideoFrame>&& frame);
  // The current frame, copied under the lock.
  std::shared_ptr<const VideoFrame> current();
};

}  // namespace brv
