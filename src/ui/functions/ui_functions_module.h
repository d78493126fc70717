// The named functions that act on the user interface rather than the
// production: panels of the main window, big previews, the call manager,
// the virtual cameras and the transition panel.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::uifunctions {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::uifunctions
