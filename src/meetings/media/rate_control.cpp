/*
 * Steers a sender's bit-rate target by reported loss and shrinks NV12 pictures to fit a pixel
 * bound. RateControl::step() carries the target, the last maximum and its time marks from one call
 * to the next, so the times it is given have to come from one clock. scaledSize() works out even
 * output sides, and scaleNv12() resamples to a given size with one scalePlane() pass for luma and
 * one per chroma channel.
 */
#include "meetings/media/rate_control.h"

#include <algorithm>
#include <cmath>

namespace brv::media {

int RateControl::step(int max, bool haveFeedback, std::int64_t reportUs, int fraction, std::int64_t now,
                      int* loss) {
  // A changed maximum replaces the target at once, even after a cut, and restarts the 4 s wait.
  // With prevMax_ at -1, the first call starts at the maximum.
  if (max != prevMax_) {
    target_ = max;
    increaseUs_ = now;
  }
  // A report counts once, recognised by its time; time 0 equals the initial lastReportUs_ and is
  // ignored.
  if (haveFeedback && reportUs != lastReportUs_) {
    lastReportUs_ = reportUs;
    if (loss) *loss = fraction * 100 / 256;
    if (fraction >= steps_.cutFraction) {
      increaseUs_ = now;
      if (now - lastDecreaseUs_ > 1000000) {
        // With the defaults, a target of 1000 and a maximum of 1500 give a cut of 850, above the
        // floor of 750.
        const int cut = static_cast<int>(std::int64_t(target_) * steps_.cutNum / std::max(steps_.cutDen, 1));
        target_ = std::max({cut, max / std::max(steps_.floorDiv, 1), steps_.floorKbps});
        lastDecreaseUs_ = now;
      }
    } else if (fraction >= steps_.holdFraction) {
      increaseUs_ = now;
    }
  }
  if (target_ < max && now - increaseUs_ > 4000000) {
    // The + 1 keeps small targets growing: 5 * 11 / 10 is still 5.
    target_ = std::min(target_ * 11 / 10 + 1, max);
    increaseUs_ = now;
  }
  prevMax_ = max;
  return target_;
}

bool scaledSize(int w, int h, int maxPixels, int* ow, int* oh) {
  if (maxPixels < 1 || static_cast<std::int64_t>(w) * h <= maxPixels) return false;
  const double q = std::sqrt(double(maxPixels) / (double(w) * double(h)));
  *ow = std::max(32, static_cast<int>(q * w) & ~1);
  *oh = std::max(32, static_cast<int>(q * h) & ~1);
  return true;
}

namespace {

// One plane (or one of two interleaved channels: `step` 2, `offset` 0/1).
void scalePlane(const std::uint8_t* src, int sw, int sh, int srcStride, int step, int offset, std::uint8_t* dst,
                int dw, int dh, int dstStride) {
  for (int y = 0; y < dh; ++y) {
    // Source row in 1/256 steps, aligned on pixel centres: halving 4 rows to 2 puts row 0 at 128,
    // midway between source rows 0 and 1.
    const int py = static_cast<int>((std::int64_t(y) * 256 + 128) * sh / dh) - 128;
    const int y0 = std::clamp(py >> 8, 0, sh - 1);
    const int y1 = std::clamp((py >> 8) + 1, 0, sh - 1);
    const int wy = py & 0xFF;
    const std::uint8_t* r0 = src + std::size_t(y0) * srcStride;
    const std::uint8_t* r1 = src + std::size_t(y1) * srcStride;
    std::uint8_t* out = dst + std::size_t(y) * dstStride;
    for (int x = 0; x < dw; ++x) {
      const int px = static_cast<int>((std::int64_t(x) * 256 + 128) * sw / dw) - 128;
      const int x0 = std::clamp(px >> 8, 0, sw - 1);
      const int x1 = std::clamp((px >> 8) + 1, 0, sw - 1);
      const int wx = px & 0xFF;
      const int a = r0[x0 * step + offset], b = r0[x1 * step + offset];
      const int c = r1[x0 * step + offset], d = r1[x1 * step + offset];
      const int top = a * (256 - wx) + b * wx;
      const int bottom = c * (256 - wx) + d * wx;
      // The four weights add up to 65536, so 0x8000 rounds to nearest and the result stays within
      // 255.
      out[x * step + offset] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 0x8000) >> 16);
    }
  }
}

}  // namespace

void scaleNv12(const std::uint8_t* src, int w, int h, std::uint8_t* dst, int ow, int oh) {
  scalePlane(src, w, h, w, 1, 0, dst, ow, oh, ow);
  const std::uint8_t* srcUv = src + std::size_t(w) * h;
  std::uint8_t* dstUv = dst + std::size_t(ow) * oh;
  for (int c = 0; c < 2; ++c) scalePlane(srcUv, w / 2, h / 2, w, 2, c, dstUv, ow / 2, oh / 2, ow);
}

}  // namespace brv::media
