// The module "show": the rundown, the scheduler and the production
// clocks with their functions and state route. Their windows are the module
// "show_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::show {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::show
