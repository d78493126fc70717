// The automation modules: the Auto Director, Audio Ducking, and the Tools
// menu entries of all four automation windows (listed after the features).
#pragma once

class QObject;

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

// The windows' openers (raise the open window, else create it).
void openAutoDirectorWindow();
void openDuckingWindow();
QObject* autoDirectorWindow();
QObject* duckingWindow();

}  // namespace brv::automation
