// The preset history module: the history store with its automatic check,
// the "PresetSnapshot" function, the Preset History window by id and its
// Tools entry.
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
