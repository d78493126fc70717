// The instant replay module: the replay engine, the "Replay" input type and
// the replay functions.
#pragma once

#include <QString>

namespace brv {
class ReplayEngine;
struct ModuleContext;
}

namespace brv::replay {

void init(ModuleContext& context);
void shutdown();

// Registers the input type and the named functions (tests call it with
// their own registry).
void registerParts(ModuleContext& context);
// Adds the export function and the scripting operation of export.
void registerExport();
// Adds the fly-through functions.
void registerFly();
// Exports the last event's first angle at a quality; "" or the failure.
QString exportLastEvent(ReplayEngine& engine, int quality, const QString& path);

}  // namespace brv::replay
