// The module "playlist": the playlist functions, the runner and the
// playlist window.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {
struct ModuleContext;
}

namespace brv::playlist {

void init(ModuleContext& context);
void shutdown();

// StartPlayList, StopPlayList, StartStopPlayList, NextPlayListEntry,
// PreviousPlayListEntry and SelectPlayList.
std::vector<FunctionDef> playListFunctions();

}  // namespace brv::playlist
