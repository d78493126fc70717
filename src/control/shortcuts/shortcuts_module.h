// The module "shortcuts": starts the shortcut service and brings the named
// functions "KeyPress" and "ActivatorRefresh"; with the loopback MIDI back
// end, test scripts reach it through the hooks "midi.in" (hex bytes in)
// and "midi.out" (the messages sent since the last call).
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {
struct ModuleContext;
}

namespace brv::shortcuts {

// "KeyPress" and "ActivatorRefresh", answered by the process-wide service.
std::vector<FunctionDef> functionDefs();

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::shortcuts
