/*
 * Turns the times of drawn frames into a sending allowance and a frame rate.
 */
#include "meetings/media/send_credit.h"

#include <algorithm>

namespace brv::media {

double returnCredit(std::int64_t lastUs, std::int64_t nowUs, double fps, double rate) {
  if (lastUs < 0 || nowUs < lastUs) return std::min(rate / std::max(fps, 1.0), 1.0);
  // At a rate of 30, a gap of 20 ms adds 0.6 of a picture.
  return std::min(double(nowUs - lastUs) * rate / 1e6, 1.0);
}

void DrawnRate::drawn(std::int64_t nowUs) {
  times_.push_back(nowUs);
  while (times_.front() <= nowUs - 1000000) times_.pop_front();
}

double DrawnRate::fps() const {
  if (times_.empty() || times_.front() > times_.back() - 900000) return 0;
  return double(times_.size());
}

}  // namespace brv::media
