// The Zoom windows: the Setup dialog, the Manager and the plug-in
// installer. Each is single-instance: opening it again brings it forward.
// GUI thread only.
#pragma once

#include <QWidget>
#include <string>

namespace brv::zoom {

void openSetup(const std::string& inputKey);
void openManager();
void openPluginInstaller();
// The Zoom tab of the input settings window for an input.
QWidget* buildInputTab(const std::string& inputKey);
// The open window, or null.
QWidget* setupWindow();
QWidget* managerWindow();
QWidget* installerWindow();

}  // namespace brv::zoom
