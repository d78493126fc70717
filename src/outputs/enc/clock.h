// Time of the encoder layer: the steady clock in microseconds, wall-clock
// milliseconds and FFmpeg's error texts. The steady clock can be replaced
// (tests move time forward by hand instead of sleeping).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brv::enc {

// Steady clock in microseconds.
std::int64_t nowUs();
// Whole wall-clock milliseconds since the Unix epoch.
double epochMs();
// FFmpeg's text for an error code.
std::string averr(int code);

// Rounds to the nearest integer, halves away from zero.
std::int64_t roundHalfAway(double v);

// Replaces the steady clock of nowUs(); an empty function restores it.
void setClockForTesting(std::function<std::int64_t()> clock);

}  // namespace brv::enc
