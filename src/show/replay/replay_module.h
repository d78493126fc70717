// The instant replay module: the replay engine, the "Replay" input type and
// the replay functions.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::replay {

void init(ModuleContext& context);
void shutdown();

// Registers the input type and the named functions (tests call it with
// their own registry).
void registerParts(ModuleContext& context);

}  // namespace brv::replay
