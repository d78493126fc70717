// The module "insight": the as-run log (and the loudness meter's parts as
// they arrive).
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::insight {

void init(ModuleContext& context);
void shutdown();

// Registers the as-run log's functions, route and marker flash, then starts
// the log.
void initAsRun(ModuleContext& context);

}  // namespace brv::insight
