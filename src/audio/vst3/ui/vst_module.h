// The module "vst3_ui": attaches the VST3 host to the engine (the mix's plug-in
// factory), the plug-in hooks of the dialogs, the named functions, the
// Settings page and the watch over the plug-in folders.
#pragma once

#include "engine/module.h"

namespace brv::vst {

void init(ModuleContext& context);
// Stores the plug-ins' states, ends a running scan and its child, and shuts
// every instance down.
void shutdown();

}  // namespace brv::vst
