// The Settings window's module: it offers the window to the shared actions
// and the test harness, and registers the Output Settings and Customise
// Layout dialogs under their window ids.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::settingsui {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::settingsui
