/*
 * Ties the layouts window to a dialog id and two menus through callbacks that hold the engine by
 * reference, so the engine must outlive them; only the input menu passes a key, which preselects
 * that input as the window's target.
 */
#include "workspace/layouts/ui/layouts_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/module.h"
#include "workspace/layouts/ui/layouts_window.h"

namespace brv::workspace::layouts {

void initUi(ModuleContext& context) {
  Engine& engine = context.engine;
  DialogRegistry::add("layouts", [&engine] { openLayouts(engine, std::string()); });
  ToolsMenuRegistry::add(
      {"Multi-Box Layouts…", [&engine] { openLayouts(engine, std::string()); }, "Workspace", 86});
  InputMenuRegistry::add({"Multi-Box Layout…",
                          [](const InputState&) { return true; },
                          [&engine](const std::string& key) { openLayouts(engine, key); },
                          {},
                          false});
}

void shutdownUi() { closeLayouts(); }

}  // namespace brv::workspace::layouts
