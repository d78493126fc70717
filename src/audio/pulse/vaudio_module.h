// Offers the install and removal of the per-user Brivane Audio devices to
// the settings page through the user-interface catalog.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::vaudio {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::vaudio
