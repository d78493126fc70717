// The allowance of a picture sender limited to a rate: counted by the time
// that passed between drawn frames, not by the frames, so a program drawn
// slower than the rate still has each of its frames sent; and the frames
// the program drew over the last second, which the feed tells its sender.
#pragma once

#include <cstdint>
#include <deque>

namespace brv::media {

// What one drawn frame adds to the allowance of pictures sent at `rate` a
// second: the time since the frame before (`lastUs`, negative for none) at
// that rate, at most one picture; the first frame, or one whose clock went
// back, counts as one period of the engine's `fps`.
double returnCredit(std::int64_t lastUs, std::int64_t nowUs, double fps, double rate);

// The frames the program drew over the last second, counted as a return
// feed sees them drawn.
class DrawnRate {
 public:
  void drawn(std::int64_t nowUs);
  // Frames drawn in the second up to the newest, once a whole second has
  // been seen (0 before, or with none drawn).
  double fps() const;
  void clear() { times_.clear(); }

 private:
  std::deque<std::int64_t> times_;
};

}  // namespace brv::media
