/*
 * Moves audio frames from one writing thread to one reading thread without a lock. Each side
 * stores only its own index and publishes it with release order after touching the samples, and
 * the other side loads it with acquire order. A flush leaves both indexes alone and only raises a
 * third one, which read and drop apply.
 */
#include <algorithm>
#include <cstring>

#include "engine/mix/audio_types.h"

namespace brv {

// Asking for 4 frames allocates 5. A channel count below 1 is raised to 1.
AudioRing::AudioRing(int channels, std::size_t frames)
    : channels_(std::max(channels, 1)),
      capacity_(frames + 1),
      samples_(new float[capacity_ * static_cast<std::size_t>(channels_)]()) {}

std::size_t AudioRing::write(const float* frames, std::size_t n) {
  const std::uint64_t w = write_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  // With a capacity of 5, w = 7 and r = 4, three frames are queued and one more fits.
  const std::size_t room = capacity_ - 1 - static_cast<std::size_t>(w - r);
  n = std::min(n, room);
  const std::size_t ch = static_cast<std::size_t>(channels_);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t at = static_cast<std::size_t>((w + done) % capacity_);
    // Splits the copy at the end of the storage: 3 frames from position 4 of 5 go as 1, then 2.
    const std::size_t run = std::min(n - done, capacity_ - at);
    std::memcpy(samples_.get() + at * ch, frames + done * ch, run * ch * sizeof(float));
    done += run;
  }
  // Stored after the copy, so a reader that sees the new index also sees the samples.
  write_.store(w + n, std::memory_order_release);
  return n;
}

std::size_t AudioRing::read(float* out, std::size_t n) {
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  const std::uint64_t target = flushTo_.load(std::memory_order_acquire);
  // Only a request ahead of the read index counts; an older one has already been passed.
  if (target > r) {
    r = target;
    read_.store(r, std::memory_order_release);
  }
  // Loaded after the flush target, so w is never behind r and the unsigned difference can't wrap.
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  n = std::min(n, static_cast<std::size_t>(w - r));
  const std::size_t ch = static_cast<std::size_t>(channels_);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t at = static_cast<std::size_t>((r + done) % capacity_);
    const std::size_t run = std::min(n - done, capacity_ - at);
    std::memcpy(out + done * ch, samples_.get() + at * ch, run * ch * sizeof(float));
    done += run;
  }
  read_.store(r + n, std::memory_order_release);
  return n;
}

std::size_t AudioRing::drop(std::size_t n) {
  std::uint64_t r = std::max(read_.load(std::memory_order_relaxed),
                             flushTo_.load(std::memory_order_acquire));
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  n = std::min(n, static_cast<std::size_t>(w - r));
  read_.store(r + n, std::memory_order_release);
  return n;
}

std::size_t AudioRing::queued() const {
  const std::uint64_t r =
      std::max(read_.load(std::memory_order_acquire), flushTo_.load(std::memory_order_acquire));
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  return w > r ? static_cast<std::size_t>(w - r) : 0;
}

std::size_t AudioRing::free() const {
  // The read index first: it never passes a write index loaded after it.
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  // A posted flush adds no room until the reader has applied it.
  return capacity_ - 1 - static_cast<std::size_t>(w - r);
}

void AudioRing::flush() {
  const std::uint64_t target = write_.load(std::memory_order_acquire);
  std::uint64_t seen = flushTo_.load(std::memory_order_relaxed);
  // The target only ever rises. A failed exchange reloads `seen`, and the loop ends once another
  // thread has asked for as much.
  while (seen < target &&
         !flushTo_.compare_exchange_weak(seen, target, std::memory_order_acq_rel)) {
  }
}

}  // namespace brv
