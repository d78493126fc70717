/*
 * Using c in the list a, b, c gives c, a, b: a listed path takes no extra place.
 */
#include "app/recent_presets.h"

#include <algorithm>

namespace brv {

void addRecentPreset(std::vector<std::string>& recent, const std::string& path) {
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > kMaxRecentPresets) recent.resize(kMaxRecentPresets);
}

}  // namespace brv
