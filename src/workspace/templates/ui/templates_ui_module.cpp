#include "workspace/templates/ui/templates_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/module.h"
#include "state/input_state.h"
#include "workspace/templates/ui/replace_source_dialog.h"
#include "workspace/templates/ui/placeholder_page.h"
#include "workspace/templates/ui/quick_setup_window.h"

namespace brv::workspace::templates {

void initUi(ModuleContext& context) {
  InputPageRegistry::add(placeholderPage());
  InputMenuRegistry::add({"Replace Source…",
                          [](const InputState& input) { return input.type == "Placeholder"; },
                          [&inputs = context.inputList()](const std::string& key) {
                            openReplaceDialog(inputs, key);
                          },
                          {},
                          false});
  Engine& engine = context.engine;
  DialogRegistry::add("quickSetup", [&engine] { openQuickSetup(engine); });
  ToolsMenuRegistry::add({"Quick Setup…", [&engine] { openQuickSetup(engine); }, "Workspace"});
}

void shutdownUi() { closeQuickSetup(); }

}  // namespace brv::workspace::templates
