// The module "scripts": the five Script... functions, the script runner's
// quit handler and the test harness's script operations.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {
struct ModuleContext;
}

namespace brv::scripts {

std::vector<FunctionDef> functionDefs();
void init(ModuleContext& context);
void shutdown();

}  // namespace brv::scripts
