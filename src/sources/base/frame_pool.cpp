/*
 * Recycles pixel buffers through free lists keyed by byte size. A buffer leaves by take inside a
 * shared_ptr whose deleter calls give, which keeps or frees it. One mutex guards the lists, the
 * free byte total and the allocation count, and VideoFrame's static functions go through the
 * shared pool.
 */
#include "sources/base/frame_pool.h"

#include "engine/sources/video_frame.h"

namespace brv {

FramePool::~FramePool() {
  for (auto& [bytes, buffers] : free_)
    for (std::uint8_t* buffer : buffers) delete[] buffer;
}

FramePool& FramePool::shared() {
  static FramePool* pool = new FramePool;  // lives until the process ends
  return *pool;
}

std::shared_ptr<std::uint8_t> FramePool::take(std::size_t bytes) {
  std::uint8_t* buffer = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Indexing creates the list if it is missing, so hasList is true for a size once it has been
    // asked for, even with nothing free.
    std::vector<std::uint8_t*>& list = free_[bytes];
    if (!list.empty()) {
      buffer = list.back();
      list.pop_back();
      pooled_ -= bytes;
    } else {
      ++allocations_;
    }
  }
  // A fresh allocation happens outside the lock.
  if (!buffer) buffer = new std::uint8_t[bytes];
  // Should the control block fail, the deleter runs and the buffer goes back.
  return std::shared_ptr<std::uint8_t>(buffer, [this, bytes](std::uint8_t* b) { give(bytes, b); });
}

void FramePool::give(std::size_t bytes, std::uint8_t* buffer) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t*>& list = free_[bytes];
  // The total spans all sizes: eight free buffers of 33177600 bytes make 265420800 and fit, but
  // one of 8294400 on top would pass the limit and is freed.
  if (list.size() >= kFreePerSize || pooled_ + bytes > kFreeBytes) {
    delete[] buffer;
    return;
  }
  list.push_back(buffer);
  pooled_ += bytes;
}

void FramePool::releaseFree() {
  std::unordered_map<std::size_t, std::vector<std::uint8_t*>> free;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the pool in one short step; buffers in use are not in the map and still
    // come back through give later.
    free.swap(free_);
    pooled_ = 0;
  }
  // The buffers are freed outside the lock.
  for (auto& [bytes, buffers] : free)
    for (std::uint8_t* buffer : buffers) delete[] buffer;
}

std::size_t FramePool::freeBuffers(std::size_t bytes) const {
  std::lock_guard lock(mutex_);
  // Uses find because indexing would add an empty list and change what hasList reports.
  auto it = free_.find(bytes);
  return it == free_.end() ? 0 : it->second.size();
}

bool FramePool::hasList(std::size_t bytes) const {
  std::lock_guard lock(mutex_);
  return free_.count(bytes) != 0;
}

std::size_t FramePool::pooledBytes() const {
  std::lock_guard lock(mutex_);
  return pooled_;
}

std::uint64_t FramePool::freshAllocations() const {
  std::lock_guard lock(mutex_);
  return allocations_;
}

std::shared_ptr<std::uint8_t> VideoFrame::takeBuffer(std::size_t bytes) {
  return FramePool::shared().take(bytes);
}

// `bytes` must be the size the buffer was taken with, since it picks the list from which the
// buffer is handed out again.
void VideoFrame::returnBuffer(std::size_t bytes, std::uint8_t* buffer) {
  FramePool::shared().give(bytes, buffer);
}

}  // namespace brv
