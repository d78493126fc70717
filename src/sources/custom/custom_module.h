// The module "custom": the Custom input type (Python script inputs), its
// named functions and its HTTP route. Its page, tab and menu entries are
// the module "custom_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::custom {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::custom
