// The automation modules: the Auto Director, Audio Ducking, and the Tools
// menu entries of all four automation windows (listed after the features).
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

void initAutoDirector(ModuleContext& context);
void shutdownAutoDirector();
void initDucking(ModuleContext& context);
void shutdownDucking();
// The Tools menu group "Automation".
void initMenu(ModuleContext& context);

}  // namespace brv::automation
