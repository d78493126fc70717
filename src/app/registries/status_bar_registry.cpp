/*
 * Collects widget factories in one static vector; only the callables are stored here, and no
 * widget is built by registering one.
 */
#include "app/registries/status_bar_registry.h"

namespace brv {

std::vector<StatusBarRegistry::Factory>& StatusBarRegistry::list() {
  static std::vector<Factory> factories;
  return factories;
}

bool StatusBarRegistry::add(Factory factory) {
  list().push_back(std::move(factory));
  return true;
}

}  // namespace brv
