#include "workspace/layouts/layouts_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/module.h"
#include "workspace/layouts/layout_functions.h"
#include "workspace/layouts/ui/layouts_window.h"
#include "workspace/layouts/morph.h"

namespace brv::workspace::layouts {

void init(ModuleContext& context) {
  context.addFunctions("Layouts", layoutFunctions());
  DialogRegistry::add("layouts", [] { openLayouts(std::string()); });
  ToolsMenuRegistry::add({"Multi-Box Layouts…", [] { openLayouts(std::string()); }, "Workspace"});
  InputMenuRegistry::add({"Multi-Box Layout…",
                          [](const InputState&) { return true; },
                          [](const std::string& key) { openLayouts(key); },
                          {},
                          false});
}

void shutdown() {
  stopMorphs();
  closeLayouts();
}

}  // namespace brv::workspace::layouts
