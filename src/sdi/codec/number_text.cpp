/*
 * Turns doubles into 64-bit integers or short text, with no state shared between the two
 * functions.
 */
#include "sdi/codec/number_text.h"

#include <cmath>
#include <cstdio>

namespace brv::sdi {

int64_t roundToInt64(double value) {
  if (std::isnan(value)) return 0;
  // Cutting off just inside the int64_t limits keeps the cast below from overflowing.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::round(value));
}

std::string shortNumber(double value) {
  char buf[64];
  if (std::fabs(value) < 1e12 && std::fabs(value - std::round(value)) <= 1e-9)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::round(value)));
  else
    std::snprintf(buf, sizeof buf, "%.4g", value);
  return buf;
}

}  // namespace brv::sdi
