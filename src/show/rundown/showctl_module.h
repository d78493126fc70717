// The module "showctl": the rundown, the scheduler and the production
// clocks with their functions and state route. Their windows are the module
// "showctl_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::showctl {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::showctl
