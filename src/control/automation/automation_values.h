// Numbers read from saved automation settings: a preset may hold NaN,
// infinities or absurd values. NaN takes the default; everything else is
// kept inside the range the windows offer.
#pragma once

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "state/json_map.h"

namespace brv::automation {

inline double boundedNumber(double value, double fallback, double lo, double hi) {
  if (std::isnan(value)) return fallback;
  return std::clamp(value, lo, hi);
}

// Reads `key` leniently into `out` (its default) and bounds the result.
inline void readBounded(const nlohmann::json& j, const char* key, double& out, double lo, double hi) {
  const double fallback = out;
  jsonGet(j, key, out);
  out = boundedNumber(out, fallback, lo, hi);
}

}  // namespace brv::automation
