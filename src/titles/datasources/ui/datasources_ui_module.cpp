/*
 * Registers the window's opener and its live widget under one dialog id, and a test hook that
 * ignores its argument and returns the tab list; shutdown does nothing.
 */
#include "titles/datasources/ui/datasources_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "state/test_hooks.h"
#include "titles/datasources/ui/data_sources_window.h"

namespace brv::datasources {

void initUi(ModuleContext&) {
  DialogRegistry::add("dataSources", [] { openDataSources(); });
  DialogRegistry::addWindow("dataSources",
                            [] { return static_cast<QObject*>(dataSourcesWindow()); });
  TestHooks::add("dataSourceTabs", [](const std::string&) { return dataSourceTabs(); });
}

void shutdownUi() {}

}  // namespace brv::datasources
