// The module "outputs": starts the outputs manager and connects it to the
// store and the engine.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::out {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::out
