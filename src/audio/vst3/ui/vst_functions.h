// The VST3 host's named functions: scanning, adding and removing plug-ins
// on a strip, editors, parameters, states, a JSON dump of the host and a
// picture of an editor window. The functions that report ("VstAddPlugin",
// "VstDump", "VstSnapshotEditor") print "[vst] <report>" on standard output
// for test drivers and answer the same text; failures also fail the call.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/safe_path.h"
#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

class QWidget;

namespace brv::vst {

std::vector<FunctionDef> functions();
// The engine's hand-over of the master's and the buses' "PluginShow"
// switches ("__PluginShow" with Target and Index); false for other names.
bool handleHookCall(const std::string& name, const FunctionCall& call);
// Saves a picture of an editor window to a file the caller may write;
// `report` gets the report line's text. With `remoteFolders` (a remote
// caller's) the file is made in its folder as that folder stands open and
// is judged inside them, never through a link.
bool snapshotEditor(QWidget* window, const QString& path, PathCaller caller, std::string* report,
                    const QStringList& remoteFolders = {});

}  // namespace brv::vst
