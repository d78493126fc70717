// Numbers in the summaries of decoded packets: whole values as integers,
// others with four significant digits.
#pragma once

#include <cstdint>
#include <string>

namespace brv::sdi {

// "25" for 25.0, "29.97" for 29.97002997.
std::string shortNumber(double value);
// Rounded half away from zero, clamped into the 64-bit range; NaN gives 0.
int64_t roundToInt64(double value);

}  // namespace brv::sdi
