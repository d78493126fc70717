// The module "net_ui": the window id "webController" opens the web
// controller in the system's browser.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::net {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::net
