/*
 * Enters the Preset History window in the dialog registry and the Tools menu, and its label in the
 * status bar; shutting down deletes the window if it is open.
 */
#include "workspace/history/ui/history_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "workspace/history/ui/given_up_status.h"
#include "workspace/history/ui/history_dialog.h"

namespace brv::workspace::history {

void initUi(ModuleContext&) {
  DialogRegistry::add("presetHistory", [] { openPresetHistory(); });
  ToolsMenuRegistry::add({"Preset History…", [] { openPresetHistory(); }, "Workspace", 88});
  StatusBarRegistry::add(&makeGivenUpStatus);
}

void shutdownUi() { closePresetHistory(); }

}  // namespace brv::workspace::history
