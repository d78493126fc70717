// The Audio Ducking rules as the production keeps them.
#include "control/automation/automation_values.h"
#include "control/automation/ducking/ducker.h"
#include "state/defaults.h"

namespace brv::automation {

// The member names here must match the ones duckingFromJson() reads. Ducker::save() also compares
// this document with the last one seen, so any change in its shape counts as an edit.
nlohmann::json duckingToJson(bool active, const std::vector<DuckRule>& rules) {
  nlohmann::json list = nlohmann::json::array();
  for (const DuckRule& r : rules)
    list.push_back({{"id", r.id},
                    {"name", r.name},
                    {"triggers", r.triggers},
                    {"targets", r.targets},
                    {"threshold", r.threshold},
                    {"depth", r.depth},
                    {"attack", r.attack},
                    {"hold", r.hold},
                    {"release", r.release},
                    {"enabled", r.enabled}});
  return {{"active", active}, {"rules", list}};
}

// Both outputs are reset first, so a document that is not an object leaves ducking off with no
// rules.
void duckingFromJson(const nlohmann::json& j, bool& active, std::vector<DuckRule>& rules) {
  active = false;
  rules.clear();
  if (!j.is_object()) return;
  jsonGet(j, "active", active);
  const auto list = j.find("rules");
  if (list == j.end() || !list->is_array()) return;
  rules.reserve(list->size());
  for (const nlohmann::json& e : *list) {
    DuckRule r;
    // A list entry that is not an object still becomes a rule, made of the defaults.
    if (e.is_object()) {
      jsonGet(e, "id", r.id);
      jsonGet(e, "name", r.name);
      jsonGet(e, "triggers", r.triggers);
      jsonGet(e, "targets", r.targets);
      // The default comes from DuckRule: NaN gives -35, while 20 is cut to 0.
      readBounded(e, "threshold", r.threshold, -90, 0);
      // Only the depth's magnitude counts: 15 and -15 act alike.
      readBounded(e, "depth", r.depth, -60, 60);
      readBounded(e, "attack", r.attack, 1, 5000);
      readBounded(e, "hold", r.hold, 0, 10000);
      readBounded(e, "release", r.release, 1, 10000);
      jsonGet(e, "enabled", r.enabled);
    }
    // Ducker keys its live states by id, so each rule needs one of its own.
    if (r.id.empty()) r.id = uid();
    rules.push_back(std::move(r));
  }
}

}  // namespace brv::automation
