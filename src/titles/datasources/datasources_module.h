// The module "datasources": the data source registry tied to the store and
// the presets, the global source list, the named functions and the title
// data slot.
#pragma once

namespace brv {

struct ModuleContext;

namespace datasources {

void init(ModuleContext& context);
void shutdown();

}  // namespace datasources
}  // namespace brv
