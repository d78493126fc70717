/*
 * Appends tabs to one static vector, whose order is the registration order; add returns true so
 * that a static initialiser can call it.
 */
#include "app/registries/input_settings_tabs.h"

namespace brv {

std::vector<InputSettingsTab>& InputSettingsTabRegistry::list() {
  static std::vector<InputSettingsTab> tabs;
  return tabs;
}

bool InputSettingsTabRegistry::add(InputSettingsTab tab) {
  list().push_back(std::move(tab));
  return true;
}

}  // namespace brv
