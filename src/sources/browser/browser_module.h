// The module "browser": the Web Browser input type, its named functions and
// the monitors' service slots. The key router, the Interact window and the
// proxy dialog are the module "browser_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::browser {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::browser
