/*
 * Appends tabs to one static vector; add returns true so that a static initialiser can call it.
 */
#include "app/registries/settings_tabs.h"

namespace brv {

std::vector<SettingsTab>& SettingsTabRegistry::list() {
  static std::vector<SettingsTab> tabs;
  return tabs;
}

bool SettingsTabRegistry::add(SettingsTab tab) {
  list().push_back(std::move(tab));
  return true;
}

}  // namespace brv
