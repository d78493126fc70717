// The module "show_ui": the Rundown, Studio Clock, Scheduler and
// Production Clocks windows by id and in the Tools menu, the clocks strip and
// the status-bar readouts of the main window, the countdown on the Output
// monitor and the studio clock's full screen.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::show {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::show
