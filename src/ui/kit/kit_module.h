// The UI kit as a module: its window ids and the test harness operations
// that open windows and menus by name.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::uikit {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::uikit
