// The video sender's bit-rate control: the target follows the far end's
// reported loss (down by 15 % at most once a second above 16 % loss, held
// between 5 % and 16 %, up by 10 % after 4 s without loss) inside the
// client's maximum. Driven with explicit times.
#pragma once

#include <cstdint>

namespace brv::media {

// The loss steps of the target: at `cutFraction` (of 256) lost or more the
// target falls to max(target × cutNum / cutDen, max / floorDiv, floorKbps),
// at most once a second; from `holdFraction` it stops rising for a while.
// The defaults are the meeting sender's.
struct LossSteps {
  int cutFraction = 41;
  int holdFraction = 13;
  int cutNum = 85, cutDen = 100;
  int floorDiv = 2;
  int floorKbps = 0;
};

class RateControl {
 public:
  explicit RateControl(LossSteps steps = {}) : steps_(steps) {}
  // One picture's step. `reportUs` is the time of the last receiver report
  // (0 = none) and `fraction` its fraction lost (0-255). Returns the target
  // in kbit/s; `loss` gets the reported loss in per cent on a new report.
  int step(int maxKbps, bool haveFeedback, std::int64_t reportUs, int fraction, std::int64_t now, int* loss);
  int target() const { return target_; }

 private:
  LossSteps steps_;
  int target_ = 0;
  int prevMax_ = -1;
  std::int64_t increaseUs_ = 0;
  std::int64_t lastDecreaseUs_ = 0;
  std::int64_t lastReportUs_ = 0;
};

// The size a picture of w × h is encoded at under a pixel bound (0 = none):
// both sides scaled by √(max / (w × h)), rounded down to even, at least 32.
// False when no scaling is needed.
bool scaledSize(int width, int height, int maxPixels, int* outWidth, int* outHeight);
// Bilinear NV12 resampling in fixed point (tightly packed planes).
void scaleNv12(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int outWidth, int outHeight);

}  // namespace brv::media
