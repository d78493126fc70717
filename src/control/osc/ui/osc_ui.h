// The OSC server's place in the interface: the OSC Monitor window (id
// "oscMonitor"), the settings page "OSC" and the status-bar dot.
#pragma once

class QWidget;

namespace brv {
struct ModuleContext;
}

namespace brv::osc {

// The module "osc_ui": registers the monitor's window id, the status-bar
// dot and the settings page "OSC".
void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::osc

namespace brv {

// Opens the OSC Monitor, or raises it when it is open.
void openOscMonitor();
// The open monitor, or null.
QWidget* oscMonitorWindow();

// The settings page: built from the stored settings; saved by
// saveOscSettings only when it was built.
QWidget* buildOscSettings();
void saveOscSettings();

// The status-bar dot: lit on traffic, red when the server cannot listen.
QWidget* makeOscIndicator(QWidget* parent);

}  // namespace brv
