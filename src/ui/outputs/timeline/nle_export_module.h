// The timeline export: keeps the takes the outputs record and writes their
// editing timelines; the function "ZiredAvazozExportTimeline".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::nle {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::nle
