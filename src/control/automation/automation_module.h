// The automation modules: the Auto Director and Audio Ducking (their Tools
// menu entries are the ui module's, control/automation/ui/automation_menu.h).
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

void initAutoDirector(ModuleContext& context);
void shutdownAutoDirector();
void initDucking(ModuleContext& context);
void shutdownDucking();

}  // namespace brv::automation
