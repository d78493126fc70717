#include "workspace/templates/templates_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"
#include "workspace/templates/placeholder.h"
#include "workspace/templates/ui/placeholder_page.h"
#include "workspace/templates/production_templates.h"
#include "workspace/templates/ui/quick_setup_window.h"
#include "workspace/templates/replace_source_dialog.h"

namespace brv::workspace::templates {

void init(ModuleContext& context) {
  context.sourceTypes.add(placeholderType());
  InputPageRegistry::add(placeholderPage());
  InputMenuRegistry::add({"Replace Source…",
                          [](const InputState& input) { return input.type == "Placeholder"; },
                          [&inputs = context.inputList()](const std::string& key) {
                            openReplaceDialog(inputs, key);
                          },
                          {},
                          false});
  context.addFunctions("Workspace", {quickSetupFunction()});
  Engine& engine = context.engine;
  DialogRegistry::add("quickSetup", [&engine] { openQuickSetup(engine); });
  ToolsMenuRegistry::add({"Quick Setup…", [&engine] { openQuickSetup(engine); }, "Workspace"});
}

void shutdown() { closeQuickSetup(); }

}  // namespace brv::workspace::templates
