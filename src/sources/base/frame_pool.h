// The pool of pixel buffers that frames made by the program itself live in.
// A source produces frames of one size at the frame rate, so buffers are
// kept per exact byte size and handed out again last in, first out, instead
// of allocating several megabytes per frame.
//
// Bounds: at most 8 free buffers of one size and at most 256 MiB held free
// in total; a buffer returned beyond either is freed. Otherwise lists are
// trimmed only by releaseFree, when an input that filled them goes. Any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brv {

class FramePool {
 public:
  static constexpr std::size_t kFreePerSize = 8;
  static constexpr std::size_t kFreeBytes = 268435456;  // 256 MiB

  FramePool() = default;
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  // Frees the buffers held free; buffers still in use must not outlive it.
  ~FramePool();

  // The process-wide pool behind VideoFrame::takeBuffer, made on first use
  // and never destroyed.
  static FramePool& shared();

  // A buffer of exactly `bytes` bytes whose last reference gives it back to
  // this pool. Contents are undefined.
  std::shared_ptr<std::uint8_t> take(std::size_t bytes);
  // Keeps the buffer for reuse or frees it.
  void give(std::size_t bytes, std::uint8_t* buffer);
  // Frees every buffer held free; the next take of a size allocates again.
  void releaseFree();

  // Figures for tests and benchmarks.
  std::size_t freeBuffers(std::size_t bytes) const;  // free buffers of that size
  bool hasList(std::size_t bytes) const;             // a list for that size exists
  std::size_t pooledBytes() const;                   // bytes held free in all lists
  std::uint64_t freshAllocations() const;            // buffers allocated so far

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::size_t, std::vector<std::uint8_t*>> free_;
  std::size_t pooled_ = 0;
  std::uint64_t allocations_ = 0;
};

}  // namespace brv
