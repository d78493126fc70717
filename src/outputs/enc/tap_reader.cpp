/*
 * Passes audio frames from one writing thread to one reading thread without a lock. Each side
 * stores only its own position, with release order and after any copying, and the other side loads
 * it with acquire order.
 */
#include "outputs/enc/tap_reader.h"

#include <algorithm>
#include <cstring>

namespace brv::enc {

// One frame slot stays empty so that equal positions can only mean an empty ring: room for 4
// frames takes 5 slots.
RingTap::RingTap(int channels, std::int64_t frames)
    : channels_(std::max(1, channels)), capacity_(frames + 1), data_(static_cast<size_t>(channels_ * capacity_)) {}

std::int64_t RingTap::available() const {
  const auto w = write_.load(std::memory_order_acquire);
  const auto r = read_.load(std::memory_order_relaxed);
  // With 5 slots, a write position of 1 and a read position of 4 give (1 - 4 + 5) % 5 = 2 frames.
  return (w - r + capacity_) % capacity_;
}

std::int64_t RingTap::read(float* dst, std::int64_t frames) {
  const std::int64_t n = std::min(frames, available());
  // Nothing to copy (a caller with no buffer may ask for none).
  if (n <= 0) return 0;
  auto r = read_.load(std::memory_order_relaxed);
  const std::int64_t first = std::min(n, capacity_ - r);
  std::memcpy(dst, &data_[static_cast<size_t>(r * channels_)], sizeof(float) * first * channels_);
  if (n > first) std::memcpy(dst + first * channels_, data_.data(), sizeof(float) * (n - first) * channels_);
  read_.store((r + n) % capacity_, std::memory_order_release);
  return n;
}

// This moves the reader's position, so only the reading thread may call it.
void RingTap::discard() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

std::int64_t RingTap::write(const float* src, std::int64_t frames) {
  const auto w = write_.load(std::memory_order_relaxed);
  const auto r = read_.load(std::memory_order_acquire);
  const std::int64_t free = capacity_ - 1 - (w - r + capacity_) % capacity_;
  const std::int64_t n = std::min(frames, free);
  if (n <= 0) return 0;
  const std::int64_t first = std::min(n, capacity_ - w);
  std::memcpy(&data_[static_cast<size_t>(w * channels_)], src, sizeof(float) * first * channels_);
  if (n > first) std::memcpy(data_.data(), src + first * channels_, sizeof(float) * (n - first) * channels_);
  write_.store((w + n) % capacity_, std::memory_order_release);
  return n;
}

}  // namespace brv::enc
