// The module "custom": the Custom input type (Python script inputs), its
// named functions, its HTTP route and its card menu entry.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::custom {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::custom
