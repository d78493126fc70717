// The frame rate of an editing timeline as the two documents write it: a
// frame lasts frameDurationNum / timescale seconds.
#pragma once

#include <cstdint>

namespace brv::nle {

struct TimelineRate {
  int64_t frameDurationNum = 1;
  int64_t timescale = 25;
  int32_t timebase = 25;  // whole frames per second
  bool ntsc = false;      // a 1000/1001 rate
};

// The 1000/1001 rates by their nominal value; any other rate rounded to
// whole frames per second (at least 1).
TimelineRate rateFor(double fps);

// Milliseconds to timeline frames, rounded half away from zero.
int64_t msToFrames(double ms, const TimelineRate& rate);

}  // namespace brv::nle
