/*
 * Keeps a flag with hysteresis: one slow round sets it, and only a steady good stretch clears it.
 */
#include "outputs/enc/lag_watch.h"

namespace brv::enc {

void LagWatch::update(std::int64_t nowUs, std::int64_t lagUs, std::int64_t refused) {
  lagUs_ = lagUs;
  const bool turnedAway = refused > refused_;
  refused_ = refused;
  if (turnedAway || lagUs > kBehindUs) {
    if (!behind_) episodes_ += 1;
    behind_ = true;
    goodSinceUs_ = -1;
    return;
  }
  if (!behind_) return;
  // Between the two limits the state stays, but the good stretch starts over.
  if (lagUs > kCaughtUpUs) {
    goodSinceUs_ = -1;
    return;
  }
  if (goodSinceUs_ < 0) goodSinceUs_ = nowUs;
  if (nowUs - goodSinceUs_ >= kHoldUs) {
    behind_ = false;
    goodSinceUs_ = -1;
  }
}

}  // namespace brv::enc
