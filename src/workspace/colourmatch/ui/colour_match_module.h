// The colour chart matching module, a module of windows only: the Colour
// Chart Match window by id, for the input settings' Colour Correction tab
// and for test scripts.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::colourmatch {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::colourmatch
