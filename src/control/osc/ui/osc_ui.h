// The OSC server's place in the interface: the OSC Monitor window (id
// "oscMonitor"), the settings page "OSC" and the status-bar dot.
#pragma once

class QWidget;

namespace brv {

// Registers the monitor's window id and the status-bar dot (and the
// settings page where the Settings window takes pages).
void initOscUi();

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
