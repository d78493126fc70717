/*
 * Starting the module registers the replay windows and hooks; shutdown does nothing.
 */
#include "show/replay/ui/replay_ui_module.h"

#include "show/replay/ui/replay_windows.h"

namespace brv::replay {

void initUi(ModuleContext&) { replayui::registerReplayWindows(); }

void shutdownUi() {}

}  // namespace brv::replay
