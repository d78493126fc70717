// Turns capture times into encoder frame numbers: a frame lands on the
// nearest frame slot after its time origin, keeping the rounding phase
// stable against jitter, and counts the slots that went unfilled.
#pragma once

#include <cstdint>

namespace brv::enc {

class FramePacer {
 public:
  struct Step {
    bool encode = false;      // false: the frame is skipped
    std::int64_t pts = 0;     // frame number when encoded
    std::int64_t dropped = 0; // frames counted as dropped by this step
  };

  // `index` is the frame's position in frame periods after the origin.
  Step next(double index);
  // The frame was handed to the encoder with this pts.
  void commit(std::int64_t pts) { lastPts_ = pts; }

  std::int64_t lastPts() const { return lastPts_; }
  double interval() const { return interval_; }

 private:
  std::int64_t lastPts_ = -1;
  double lastIndex_ = 0;
  double phase_ = 0;
  double interval_ = 0;
};

}  // namespace brv::enc
