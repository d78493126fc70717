// The clocks of the SDI data layer: the monotonic clock in milliseconds
// (freshness windows, free-run counting) and the wall clock (time of day).
// Both can be replaced, so tests run in injected time.
#pragma once

#include <functional>

namespace brv::sdidata {

// Milliseconds of the steady clock.
double nowMs();
// Milliseconds since midnight of the wall clock, local or UTC.
double wallMsOfDay(bool utc);

// Replace the clocks; an empty function restores the real one.
void setMonotonicClock(std::function<double()> clock);
void setWallClock(std::function<double(bool utc)> clock);

}  // namespace brv::sdidata
