// The video receiver's reorder buffer: packets by extended sequence number,
// released in order; a gap is waited for up to a time-out derived from the
// measured reorder wait (80 ms at start, shrinking by 10 ms per second to
// 40 ms, raised to the longest wait that paid off), then given up. Driven
// with explicit times so its rules run on any clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brv::media {

class ReorderBuffer {
 public:
  enum class Intake { Accepted, Late, Duplicate };

  // Inserts one packet with its 16-bit sequence number; `recovered` is set
  // when it filled a hole (the awaited packet of an open gap, or any number
  // below the highest seen).
  Intake insert(std::uint16_t seq, std::vector<std::uint8_t>&& bytes, std::int64_t arrivalUs,
                bool* recovered);
  // Hands on every packet that may go at time t, in order.
  void release(std::int64_t t, const std::function<void(std::vector<std::uint8_t>&)>& handOver);
  // Shrinks the wait by 10 ms per second of wall time since the last call.
  void decay(std::int64_t now);
  // Forgets every packet and the sequence state (the wait stays).
  void clear();

  // The gap time-out in microseconds.
  std::int64_t gapTimeout() const;
  double reorderWait() const { return reorderWait_; }
  bool gapOpen() const { return gapStart_ != 0; }
  std::size_t size() const { return buffer_.size(); }

 private:
  std::map<std::int64_t, std::vector<std::uint8_t>> buffer_;
  std::optional<std::int64_t> highestSeq_;
  std::optional<std::int64_t> nextSeq_;
  std::int64_t gapStart_ = 0;
  double reorderWait_ = 80000;
  std::optional<std::int64_t> lastDecay_;
};

// The display clock of decoded pictures: the smallest arrival offset of the
// last 5 s of media time, plus a margin that follows the pictures' lateness
// behind the fastest one (8 ms to 250 ms).
class PlayoutClock {
 public:
  // The display time of a picture of media time `a` (µs) decoded at `now`.
  std::int64_t displayTime(std::int64_t a, std::int64_t now);
  void clear() { samples_.clear(); }
  double jitter() const { return jitter_; }

 private:
  struct Sample {
    std::int64_t media;
    std::int64_t offset;
  };
  std::vector<Sample> samples_;  // used as a double-ended queue, front at index 0
  std::int64_t lastPts_ = 0;
  double jitter_ = 20000;
};

}  // namespace brv::media
