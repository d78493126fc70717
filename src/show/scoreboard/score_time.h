// The scoreboard's time base, in milliseconds: a monotonic clock for every
// run-time instant and the wall clock for what is saved. The scoreboard module
// binds both to the engine's clock (which tests replace with a manual one);
// unbound, they are the system's. Any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace brv::scoreboard {

double steadyMs();
double epochMs();
double toEpoch(double steady);
double toSteady(double epoch);

// Empty functions restore the system clocks.
void bindTime(std::function<double()> steady, std::function<std::int64_t()> wall);

}  // namespace brv::scoreboard
