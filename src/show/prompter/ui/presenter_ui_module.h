// The module "presenter_ui": the windows, Add Input pages, settings tabs and
// card menu entries of the scoreboard and the teleprompter.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presenter {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::presenter
