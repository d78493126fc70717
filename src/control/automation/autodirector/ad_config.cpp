// The Auto Director's settings as the production keeps them.
#include <algorithm>

#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_values.h"

namespace brv::automation {

// The key names have to match those in adConfigFromJson(). save() compares this result with the
// stored blob to decide whether to write, so equal settings must give equal JSON.
nlohmann::json adConfigToJson(const AdConfig& c) {
  nlohmann::json rows = nlohmann::json::array();
  for (const AdRow& r : c.rows)
    rows.push_back({{"mic", r.mic},
                    {"camera", r.camera},
                    {"threshold", r.threshold},
                    {"priority", r.priority},
                    {"enabled", r.enabled}});
  return {{"active", c.active},
          {"rows", rows},
          {"minShot", c.minShot},
          {"speechMs", c.speechMs},
          {"releaseMs", c.releaseMs},
          {"hysteresis", c.hysteresis},
          {"wide", c.wide},
          {"wideOnMultiple", c.wideOnMultiple},
          {"wideAfterSilence", c.wideAfterSilence},
          {"mode", c.mode},
          {"duration", c.duration},
          {"holdTransition", c.holdTransition},
          {"manualOverride", c.manualOverride}};
}

// Starts from the defaults and overwrites what it finds, so a missing key keeps its default. A
// value that is not an object, such as null, gives the defaults as a whole.
AdConfig adConfigFromJson(const nlohmann::json& j) {
  AdConfig c;
  if (!j.is_object()) return c;
  jsonGet(j, "active", c.active);
  readBounded(j, "minShot", c.minShot, 0, 120);
  readBounded(j, "speechMs", c.speechMs, 0, 5000);
  // The lower bound is 50 and not 0, so at steady 20 ms ticks a speaker is dropped on the third
  // quiet tick at the earliest.
  readBounded(j, "releaseMs", c.releaseMs, 50, 10000);
  readBounded(j, "hysteresis", c.hysteresis, 0, 30);
  jsonGet(j, "wide", c.wide);
  jsonGet(j, "wideOnMultiple", c.wideOnMultiple);
  // 0 or less means never; the window offers up to 600 s.
  readBounded(j, "wideAfterSilence", c.wideAfterSilence, 0, 600);
  // Any text is accepted: switchTo() takes a mode it does not know as the name of a transition
  // effect.
  jsonGet(j, "mode", c.mode);
  readBounded(j, "duration", c.duration, 0, 10000);
  jsonGet(j, "holdTransition", c.holdTransition);
  jsonGet(j, "manualOverride", c.manualOverride);
  const auto rows = j.find("rows");
  if (rows != j.end() && rows->is_array()) {
    c.rows.reserve(rows->size());
    for (const nlohmann::json& e : *rows) {
      AdRow r;
      // An element that is not an object still becomes a row with default values, which keeps the
      // number and order of the rows.
      if (e.is_object()) {
        jsonGet(e, "mic", r.mic);
        jsonGet(e, "camera", r.camera);
        readBounded(e, "threshold", r.threshold, -90, 0);
        jsonGet(e, "priority", r.priority);
        // The integer is read without bounds and limited afterwards, so 15 becomes 10 and -3
        // becomes 0.
        r.priority = std::clamp(r.priority, 0, 10);
        jsonGet(e, "enabled", r.enabled);
      }
      c.rows.push_back(std::move(r));
    }
  }
  return c;
}

}  // namespace brv::automation
