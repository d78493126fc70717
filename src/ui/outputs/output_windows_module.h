// The output windows: their window ids and the services other features
// reach them by.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::outputwindows {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::outputwindows
