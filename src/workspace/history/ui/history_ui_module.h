// The module "workspace_history_ui": the Preset History window under its id
// "presetHistory" and in the Tools menu.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::history {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::workspace::history
