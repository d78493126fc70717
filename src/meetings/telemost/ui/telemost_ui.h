// The Telemost entries of the user interface: the input card menu
// (connect or disconnect, the shared meeting settings, mute), and the Add
// Input page that takes a meeting link.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/registries/new_input.h"

namespace brv {
struct ModuleContext;
}

class QLineEdit;
class QMenu;
class QWidget;

namespace brv::telemost {

// The module "telemost_ui": registers the entries below.
void initUi(ModuleContext& context);
void shutdownUi();

void registerUi();
// The service is in or on its way into a meeting.
bool meetingActive();
// The first word of the text that holds a Telemost link, as a canonical
// link; empty when there is none.
QString findLink(const QString& text);
// A checkable action of `menu` running `run` when chosen.
void addCheck(QWidget* menu, const QString& text, bool checked, std::function<void()> run);
// The submenu "Meeting Settings" of a Telemost input's card menu.
void meetingSettingsMenu(QMenu* menu, const std::string& inputKey);
// The card submenus of one Telemost input's choices.
void participantMenu(QMenu* menu, const std::string& inputKey);
void videoTypeMenu(QMenu* menu, const std::string& inputKey);
void resolutionMenu(QMenu* menu, const std::string& inputKey);
void audioSourceMenu(QMenu* menu, const std::string& inputKey);
// The Add Input page and its answer on OK for the text of `link`.
QWidget* inputPage(std::function<std::vector<NewInput>(QString&)>& maker);
std::vector<NewInput> makeInputs(QString& error, const QString& linkText);

}  // namespace brv::telemost
