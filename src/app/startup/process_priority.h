// The process priority setting and the process activity that keeps the
// machine awake during a production.
#pragma once

#include <functional>
#include <string>

namespace brv {

// Nice value of a priority setting: "Idle" 19, "BelowNormal" 10,
// "AboveNormal" -5, "High" -10, anything else 0.
int niceForPriority(const std::string& priority);
// Applies the settings' performance priority when it changed since the last
// call; a refused raise logs a warning.
void applyProcessPriority();
// The rule behind it: nothing when `priority` equals `lastApplied`;
// otherwise remembers it first, then sets its nice value through `setNice`
// (true when the system accepted it) and warns when "AboveNormal" or "High"
// is refused.
void applyPriority(const std::string& priority, std::string& lastApplied,
                   const std::function<bool(int nice)>& setNice);
// Kept for the life of the process. Linux has no process activity to hold;
// the call site stays so the behaviour can be added where a platform has it.
void keepProductionAwake();

}  // namespace brv
