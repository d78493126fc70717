// The arithmetic of the frame clock, kept apart so it can be checked alone.
#pragma once

namespace brv::frame {

// Milliseconds per frame at `fps`; a rate below 1 (or not a number) counts
// as 1, so the rate never divides as 0.
double periodMs(double fps);

// The timer period: periodMs(fps) corrected by `adjustmentMsPerHour`, a
// positive adjustment shortening it. The correction is held within half and
// one and a half periods, so no setting can stop the clock or make it spin.
double adjustedPeriodMs(double fps, double adjustmentMsPerHour);

// The deadline after `deadline`: one period on, or one period after `now`
// when that would still be more than four periods in the past.
double nextDeadline(double deadline, double now, double period);

// A timer delay in whole milliseconds: `ms` rounded down and held within
// 0 and one minute.
int timerDelay(double ms);

}  // namespace brv::frame
