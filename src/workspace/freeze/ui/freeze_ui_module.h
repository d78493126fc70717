// The module "workspace_freeze_ui": the FROZEN badge on the Output monitor
// and the two Tools entries, "Freeze / Unfreeze Output" and "Capture Still
// to Input".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::freezing {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::workspace::freezing
