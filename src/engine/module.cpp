/*
 * Starts modules in list order and shuts them down in reverse, so a module can rely on earlier
 * ones throughout.
 */
#include "engine/module.h"

#include <stdexcept>

namespace brv {

void ModuleHost::start(const std::vector<Module>& modules, ModuleContext& context) {
  for (const Module& module : modules) {
    if (!module.init) throw std::invalid_argument("module " + module.name + " has no init");
    module.init(context);
    // Recorded only after init returns; a module whose init throws is not shut down by stop.
    started_.push_back(module);
  }
}

void ModuleHost::stop() {
  while (!started_.empty()) {
    const Module module = std::move(started_.back());
    // Removed before its shutdown runs, so it is never shut down twice.
    started_.pop_back();
    if (module.shutdown) module.shutdown();
  }
}

std::vector<std::string> ModuleHost::started() const {
  std::vector<std::string> names;
  for (const Module& module : started_) names.push_back(module.name);
  return names;
}

}  // namespace brv
