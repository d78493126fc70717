// The media engine's time and random source: a monotonic microsecond clock
// for every arrival, display and rate-limit time, and one process-wide
// Mersenne Twister for SSRCs and picture ids.
#pragma once

#include <cstdint>

namespace brv::media {

// The steady clock in microseconds (nanoseconds / 1000, truncated).
std::int64_t nowUs();
// The next output of the process-wide MT19937, seeded once from the
// system's random device. Thread-safe.
std::uint32_t random32();

}  // namespace brv::media
