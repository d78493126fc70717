// The allowance of a picture sender limited to a rate: counted by the time
// that passed between drawn frames, not by the frames, so a program drawn
// slower than the rate still has each of its frames sent.
#pragma once

#include <cstdint>

namespace brv::media {

// What one drawn frame adds to the allowance of pictures sent at `rate` a
// second: the time since the frame before (`lastUs`, negative for none) at
// that rate, at most one picture; the first frame, or one whose clock went
// back, counts as one period of the engine's `fps`.
double returnCredit(std::int64_t lastUs, std::int64_t nowUs, double fps, double rate);

}  // namespace brv::media
