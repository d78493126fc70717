// The OSC server's place in the interface: the OSC Monitor window (id
// "oscMonitor"), the settings page "OSC" and the status-bar dot.
#pragma once

#include <QString>
#include <utility>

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
// Why OK must wait: the page's listen port cannot be bound (another program
// holds it), with a free one to give instead, and the port field's object
// name; empty when the page was not built or the port is the server's own.
std::pair<QString, QString> oscSettingsRefusal();

// The status-bar dot: lit on traffic, red when the server cannot listen.
QWidget* makeOscIndicator(QWidget* parent);

}  // namespace brv
