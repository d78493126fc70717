// The title clock: one process-wide millisecond clock that every title,
// title editor and image check reads. Title inputs keep it in step with the
// engine's time through titleClockSync.
#pragma once

#include <memory>

namespace brv {

class EngineClock;

// The clock in milliseconds: the source's elapsed time plus the offset.
double titleClockMs();
// Moves the offset so that the clock reads `ms` now and runs on from there.
void titleClockSync(double ms);
// Replaces the time source (tests use a ManualClock); null restores the
// system clock. The offset is reset to 0.
void setTitleClockSource(std::shared_ptr<EngineClock> clock);

}  // namespace brv
