// The module "scoreboard_ui": the scoreboard's controller window, Add Input
// page, settings tab and card menu entry.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::scoreboard {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::scoreboard
