/*
 * Enters the page, the Replace Source menu entry and the Quick Setup window in the application's
 * registries. The callbacks keep references to the context's engine and input list, so both must
 * outlive them.
 */
#include "workspace/templates/ui/templates_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/module.h"
#include "sources/capture/camera_source.h"
#include "state/input_state.h"
#include "workspace/templates/ui/replace_source_dialog.h"
#include "workspace/templates/ui/placeholder_page.h"
#include "workspace/templates/ui/quick_setup_window.h"

namespace brv::workspace::templates {

void initUi(ModuleContext& context) {
  // The Replace Source dialog offers the machine's cameras.
  platformCameras() = [] {
    // The cameras are asked for on each call, not once at start-up.
    std::vector<PlatformCamera> cameras;
    for (const CaptureDeviceInfo& c : listCameras())
      cameras.push_back({QString::fromStdString(c.id), QString::fromStdString(c.name)});
    return cameras;
  };
  InputPageRegistry::add(placeholderPage());
  // The first callback limits the entry to Placeholder inputs; the second receives the key of the
  // input.
  InputMenuRegistry::add({"Replace Source…",
                          [](const InputState& input) { return input.type == "Placeholder"; },
                          [&inputs = context.inputList()](const std::string& key) {
                            openReplaceDialog(inputs, key);
                          },
                          {},
                          false});
  Engine& engine = context.engine;
  DialogRegistry::add("quickSetup", [&engine] { openQuickSetup(engine); });
  ToolsMenuRegistry::add({"Quick Setup…", [&engine] { openQuickSetup(engine); }, "Workspace", 89});
}

void shutdownUi() {
  // The open window's Create handler refers to the engine, so it goes when the module does.
  closeQuickSetup();
  platformCameras() = nullptr;
}

}  // namespace brv::workspace::templates
