// A frame clock that stamps consecutive frames exactly one period apart,
// moves by a whole period when the frame count and the wall clock drift
// apart for twenty frames, and takes in the slots a slow render thread
// missed (two frames in a row half a period or more off the grid).
#pragma once

#include <array>
#include <cstdint>

namespace brv::out {

struct StableClock {
  bool started = false;
  std::int64_t baseFrame = 0;
  std::int64_t baseUs = 0;
  std::int64_t shifts = 0;
  std::int64_t anchors = 0;
  std::array<double, 20> errors{};
  std::int64_t samples = 0;
};

// How far off the grid, in periods, two frames in a row must be for the
// clock to count the slots between them as missed.
inline constexpr double kMissedSlot = 0.5;

// The stable time in microseconds of frame number `frame` seen at `nowUs`.
// `shift`, when given, receives 0 or the +1/-1 step this call made.
std::int64_t stableTimestamp(StableClock& clock, std::int64_t frame, std::int64_t nowUs, int* shift,
                             double periodUs);

// The time of a capture `lag` frames behind the frame stamped `stableUs`:
// whole microseconds, the product truncated toward zero.
inline std::int64_t captureTimeUs(std::int64_t stableUs, double periodUs, int lag) {
  return stableUs - static_cast<std::int64_t>(periodUs * lag);
}

}  // namespace brv::out
