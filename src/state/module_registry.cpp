/*
 * Collects module initialisers as callables and later runs them by order number; registering one
 * only stores it.
 */
#include "state/module_registry.h"

#include <algorithm>
#include <utility>

namespace brv {

std::vector<ModuleRegistration>& ModuleRegistry::list() {
  // Built on the first call, so a registration made during static initialisation finds a live list
  // whichever unit starts first.
  static std::vector<ModuleRegistration> l;
  return l;
}

int registerModule(int order, std::string name, std::function<void()> init) {
  ModuleRegistry::list().push_back({order, std::move(name), std::move(init)});
  return 1;
}

void runModules(std::vector<ModuleRegistration> modules) {
  std::stable_sort(
      modules.begin(), modules.end(),
      [](const ModuleRegistration& a, const ModuleRegistration& b) { return a.order < b.order; });
  for (const auto& module : modules) module.init();  // empty: std::bad_function_call
}

void initModules() { runModules(ModuleRegistry::list()); }

}  // namespace brv
