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
// The first call keeps the machine from idle sleep and the screen from
// blanking until the event loop ends (see SleepInhibitor); later calls do
// nothing. Needs the application object.
void keepProductionAwake();

}  // namespace brv
