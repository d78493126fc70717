// The module "vcam": the virtual cameras, their functions and frame hook.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::vcam {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::vcam
