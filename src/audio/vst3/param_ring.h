// A single-producer, single-consumer ring of parameter values between the
// GUI thread and the mixer thread: no lock and no allocation on either side.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace brv::vst {

struct ParamEdit {
  uint32_t id = 0;
  double value = 0;
};

class ParamRing {
 public:
  static constexpr uint32_t kSize = 4096;

  bool hasRoom() const {
    return write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) < kSize;
  }
  // Producer: false when the ring is full.
  bool push(const ParamEdit& edit) {
    const uint32_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= kSize) return false;
    entries_[w % kSize] = edit;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  // Consumer: false when the ring is empty.
  bool pop(ParamEdit& edit) {
    const uint32_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    edit = entries_[r % kSize];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }
  uint32_t size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

 private:
  std::array<ParamEdit, kSize> entries_{};
  std::atomic<uint32_t> write_{0};
  std::atomic<uint32_t> read_{0};
};

}  // namespace brv::vst
