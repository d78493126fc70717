// The preset history module: the history store with its automatic check
// and the "PresetSnapshot" function. Its window is the module
// "workspace_history_ui".
#pragma once

#include <memory>

namespace brv {
struct ModuleContext;
class BackgroundWriter;
}  // namespace brv

namespace brv::workspace::history {

void init(ModuleContext& context);
void shutdown();

// The writer the next init gives its store (tests: one that runs at once).
void useWriter(std::unique_ptr<BackgroundWriter> writer);

}  // namespace brv::workspace::history
