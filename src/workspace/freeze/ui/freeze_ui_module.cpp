/*
 * Adds the frozen badge and two menu entries to the main window's registries. The entries call the
 * catalogue's functions by name instead of freeze() directly, so the rules and answers of those
 * handlers hold here too.
 */
#include "workspace/freeze/ui/freeze_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/main/window_hooks.h"
#include "workspace/freeze/freeze_module.h"

namespace brv::workspace::freezing {

void initUi(ModuleContext& context) {
  MonitorOverlayRegistry::add(&paintFrozenBadge);
  Engine* engine = &context.engine;
  ToolsMenuRegistry::add(
      {"Freeze / Unfreeze Output",
       [engine] { engine->functions().tryExecute(FunctionCall("FreezeOutputToggle")); },
       "Workspace", 87});
  // No view is named, so the still is of the Output.
  ToolsMenuRegistry::add(
      {"Capture Still to Input",
       [engine] { engine->functions().tryExecute(FunctionCall("SnapshotToInput")); }, "Workspace",
       87});
}

void shutdownUi() {}

}  // namespace brv::workspace::freezing
