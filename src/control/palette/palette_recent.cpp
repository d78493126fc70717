/*
 * Keeps the recent list as one JSON array inside a settings blob; each write reads the stored list
 * afresh, so nothing is cached between calls.
 */
#include "control/palette/palette_recent.h"

#include "app/module_ext.h"

namespace brv {

nlohmann::json loadPaletteRecent() {
  const nlohmann::json blob = settingsExt("palette");
  if (!blob.is_object()) return nlohmann::json::array();
  const auto recent = blob.find("recent");
  if (recent == blob.end() || !recent->is_array()) return nlohmann::json::array();
  return *recent;
}

void rememberPaletteAction(const nlohmann::json& entry) {
  nlohmann::json list = nlohmann::json::array();
  list.push_back(entry);
  // The new entry already counts, so at most eleven older ones follow it.
  for (const nlohmann::json& old : loadPaletteRecent()) {
    if (int(list.size()) >= kPaletteRecentMax) break;
    if (old != entry) list.push_back(old);
  }
  nlohmann::json blob = settingsExt("palette");
  if (!blob.is_object()) blob = nlohmann::json::object();
  blob["recent"] = std::move(list);
  setSettingsExt("palette", blob);
}

}  // namespace brv
