/*
 * Connects the script editor to two entry points, a catalog slot that takes a script id and a
 * dialog entry that passes an empty one; shutdown() takes both back.
 */
#include "control/editors/script/ui/script_editor_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "control/editors/script/ui/script_editor.h"

namespace brv::scripteditor {

void init(ModuleContext&) {
  UiCatalog::openScriptEditor() = [](const std::string& id) { openScriptEditor(id); };
  DialogRegistry::add("scriptEditor", [] { openScriptEditor(std::string()); });
}

void shutdown() {
  UiCatalog::openScriptEditor() = nullptr;
  DialogRegistry::map().erase("scriptEditor");
}

}  // namespace brv::scripteditor
