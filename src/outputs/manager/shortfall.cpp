#include "outputs/manager/shortfall.h"

#include <cmath>

#include "outputs/record/file_names.h"

namespace brv::out {

std::string pictureShortfall(std::int64_t frames, std::int64_t dropped, double ranMs, double fps) {
  if (frames <= 0) return "no picture was written in " + fmtDuration(ranMs);
  const double expected = fps > 0 && ranMs > 0 ? std::floor(ranMs * fps / 1000.0) : 0;
  if (expected < fps || static_cast<double>(frames) * 2 >= expected) return {};
  return "only " + std::to_string(frames) + " of the " +
         std::to_string(static_cast<long long>(expected)) + " pictures of " + fmtDuration(ranMs) +
         " were written (" + std::to_string(dropped) + " dropped): the encoder did not keep up";
}

}  // namespace brv::out
