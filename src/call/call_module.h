// The module "call": the Video Call input type, the call service with
// its web server, the call functions and the catalog slots.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::call {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::call
