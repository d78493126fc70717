// The instant replay module: the replay engine, the "Replay" input type and
// the replay functions.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "state/function_call.h"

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
// Adds the event editing functions (lists, cameras, text, points, speeds,
// deleting, duplicating) and the sound source choice.
void registerEditing();
// Adds clip import and moving events to a List input.
void registerImport();
// The paths of a "ReplayImportClip" Value: pieces between "|", without the
// spaces and double quotes around them, empty pieces dropped.
std::vector<std::string> splitImportPaths(const std::string& value);
// "ReplayMoveSelectedEventsToList"; false for any other name.
bool moveSelectedEventsToList(ReplayEngine& engine, const std::string& name,
                              const FunctionCall& call);
// Waits for the exports of events to a List input (quit).
void stopListExports();
// Exports the last event's first angle at a quality; "" or the failure.
QString exportLastEvent(ReplayEngine& engine, int quality, const QString& path);

}  // namespace brv::replay
