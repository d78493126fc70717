/*
 * Holds the entries in a static built on first call, so a registration during static
 * initialisation finds it ready.
 */
#include "app/registries/input_menu_registry.h"

namespace brv {

std::vector<InputMenuEntry>& InputMenuRegistry::list() {
  static std::vector<InputMenuEntry> entries;
  return entries;
}

}  // namespace brv
