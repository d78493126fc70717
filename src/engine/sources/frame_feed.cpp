/*
 * A feed passes pictures on in two ways: push lines them up, while setLatest replaces the current
 * one and discards the queue.
 */
#include "engine/sources/frame_feed.h"

namespace brv {

namespace {

std::uint64_t nextFeedSerial() {
  static std::atomic<std::uint64_t> made{0};
  // The first serial is 1. Relaxed order is enough, as only uniqueness matters.
  return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

FrameFeed::FrameFeed() : serial(nextFeedSerial()) {}

void FrameFeed::push(std::shared_ptr<const VideoFrame>&& frame) {
  std::lock_guard lock(mutex);
  queue.push_back(std::move(frame));
  if (queue.size() > kQueueLimit)
    queue.erase(queue.begin(),
                queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - kQueueLimit));
  queued = true;
}

void FrameFeed::setLatest(std::shared_ptr<const VideoFrame>&& frame) {
  std::shared_ptr<const VideoFrame> previous;
  {
    std::lock_guard lock(mutex);
    previous = std::move(latest);
    latest = std::move(frame);
    queue.clear();
    queued = false;
  }
  // Counted after the frame is in place, so whoever sees the new count finds that frame or a newer
  // one.
  counter.fetch_add(1, std::memory_order_acq_rel);
  // The previous frame is released outside the lock.
}

std::shared_ptr<const VideoFrame> FrameFeed::current() {
  std::lock_guard lock(mutex);
  return latest;
}

}  // namespace brv
