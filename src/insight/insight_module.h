// The module "insight": the loudness meter and the as-run log.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::insight {

void init(ModuleContext& context);
void shutdown();

// Registers the loudness functions, status readout and route, and starts
// the live measurement.
void initLoudness(ModuleContext& context);

// Registers the as-run log's functions, route and marker flash, then starts
// the log.
void initAsRun(ModuleContext& context);

}  // namespace brv::insight
