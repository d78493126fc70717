// The OSC module: starts the OSC server and runs the function OSCSend.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::osc {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::osc
