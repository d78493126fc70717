// The windows of the automation modules, each a module of its own after
// its feature's ("autodirector_ui", "ducking_ui", "macros_ui",
// "watchdog_ui"): the window ids with the harness's click and select
// hooks, and the windows closed when the module stops.
#pragma once

class QObject;

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

void initAutoDirectorUi(ModuleContext& context);
void shutdownAutoDirectorUi();
void initDuckingUi(ModuleContext& context);
void shutdownDuckingUi();
void initMacrosUi(ModuleContext& context);
void shutdownMacrosUi();
void initSignalMonitorUi(ModuleContext& context);
void shutdownSignalMonitorUi();

// The windows' openers (raise the open window, else create it) and the
// open windows (null when closed).
void openAutoDirectorWindow();
void openDuckingWindow();
void openSignalMonitor();
QObject* autoDirectorWindow();
QObject* duckingWindow();
QObject* signalMonitorWindow();
void closeSignalMonitor();

}  // namespace brv::automation
