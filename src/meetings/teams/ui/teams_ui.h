// The Teams windows and menus: the Teams Setup dialog, the Teams Manager,
// the input card menu entries, the Add Input page, the input settings tab
// and the tools entry. They keep no meeting state of their own: they read
// and write through the service. GUI thread only.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace brv {
class InputList;
struct ModuleContext;
}

namespace brv::teams {

// Registers the card menu entries, the Add Input page, the input settings
// tab, the tools entry and the window ids "teamsManager" and "teamsSetup";
// participants the Manager adds as inputs go to `inputs`.
void registerUi(InputList& inputs);
// The module "teams_ui": registerUi on the module's input list.
void initUi(ModuleContext& context);
void shutdownUi();

// Opens the Teams Setup dialog on the setup of `key` (empty: the first
// Teams input), or raises the open one.
void openSetup(const std::string& key = {});
// Opens the Teams Manager, or raises the open one.
void openManager();
// Adds a Teams input for the participant named `name`, with the meeting
// setup of the first Teams input (nothing before registerUi).
void addParticipantInput(const std::string& name);
// The inputs addParticipantInput adds to (registerUi sets them).
void setUiInputs(InputList& inputs);
// The open windows, or null.
QWidget* setupDialog();
QWidget* managerWindow();

// The meeting is joined or on its way in (not "idle" nor "failed").
bool meetingActive();
// The two example links: a meeting-code link on the consumer host and an
// enterprise link, joined by " or ".
QString exampleLinks();
// The colour of the Teams titles and marks.
inline QString teamsBlue() { return QStringLiteral("#2F7FD8"); }

}  // namespace brv::teams
