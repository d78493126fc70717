// The module "playlist": the playlist functions and the runner (its window
// is the module "playlist_ui").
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
