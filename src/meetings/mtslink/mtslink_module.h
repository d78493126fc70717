// The MTS Link meetings module: the "MtsLink" input type, the service, the
// six functions and the "mtslink" state route.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::mtslink {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::mtslink
