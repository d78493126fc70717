// The module "replay_ui": the replay windows by id, the compact controller
// after Replay input A's card and the main window's replay panel.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::replay {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::replay
