#include "meetings/media/send_credit.h"

#include <algorithm>

namespace brv::media {

double returnCredit(std::int64_t lastUs, std::int64_t nowUs, double fps, double rate) {
  if (lastUs < 0 || nowUs < lastUs) return std::min(rate / std::max(fps, 1.0), 1.0);
  return std::min(double(nowUs - lastUs) * rate / 1e6, 1.0);
}

}  // namespace brv::media
