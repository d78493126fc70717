// The MTS Link user interface: the Setup dialog, the Manager window, the
// input context-menu entries, the Add Input page, the input settings tab,
// a Tools menu entry and the window ids "mtslinkManager" and "mtslinkSetup".
// GUI thread only.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace brv {
class InputList;
struct ModuleContext;
struct NewInput;
}

namespace brv::mtslink {

// Once per process, after the service exists.
void registerUi(InputList& inputs);
// The module "mtslink_ui": registerUi on the module's input list.
void initUi(ModuleContext& context);
void shutdownUi();
void openSetup(const std::string& key);
void openManagerWindow();
// The meeting link in a text (a pasted invitation, say), or empty.
QString findMeetingLink(const QString& text);
// The service is joining, connected or reconnecting.
bool inMeeting();

// The input settings tab and the four per-input submenus.
QWidget* buildInputTab(const std::string& key);
void fillParticipantMenu(QMenu& menu, const std::string& key);
void fillVideoTypeMenu(QMenu& menu, const std::string& key);
void fillResolutionMenu(QMenu& menu, const std::string& key);
void fillAudioMenu(QMenu& menu, const std::string& key);
void fillMeetingMenu(QMenu& menu, const std::string& key);
// What the Add Input page's OK adds for a link field holding `text`.
std::vector<NewInput> newInputsFor(const QString& text, QString& error);
// The windows while they are open (null otherwise).
QWidget* setupWindow();
QWidget* managerWindow();

}  // namespace brv::mtslink
