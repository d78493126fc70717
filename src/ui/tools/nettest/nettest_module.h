// The network test in the application: the functions "NetworkTest",
// "NetworkMonitorOn", "NetworkMonitorOff", "NetworkMonitorOnOff" and
// "NetworkTestShowHide", the window id "networkTest" with its Tools entry,
// the status-bar label "NET", the HTTP route "nettest" and the monitor that
// runs a short upload test every few minutes.
#pragma once

#include <string>

class QLabel;

namespace brv {
struct ModuleContext;
}

namespace brv::nettest {

void init(ModuleContext& context);
void shutdown();

// The route's JSON: busy, monitor, minutes, pingMs, downMbps, upMbps, error, at.
std::string stateJson();
// Brings the monitor timer in line with the settings.
void applyMonitor();
// Refreshes the status-bar label from the tester and the settings.
void updateNetStatus(QLabel* label);

}  // namespace brv::nettest
