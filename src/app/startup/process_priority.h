// The process priority setting and the process activity that keeps the
// machine awake during a production.
#pragma once

#include <string>

namespace brv {

// Nice value of a priority setting: "Idle" 19, "BelowNormal" 10,
// "AboveNormal" -5, "High" -10, anything else 0.
int niceForPriority(const std::string& priority);
// Applies the settings' performance priority when it changed since the last
// call; a refused raise logs a warning.
void applyProcessPriority();
// Kept for the life of the process. Linux has no process activity to hold;
// the call site stays so the behaviour can be added where a platform has it.
void keepProductionAwake();

}  // namespace brv
