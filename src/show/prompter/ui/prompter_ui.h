// The teleprompter's windows and pages: the controller (script, transport,
// speed, sections, preview), the talent's fullscreen display, the Add Input
// page, the settings tab, and the key map both windows share. Every action
// runs a teleprompter function through the engine. GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/registries/new_input.h"
#include "sources/generators/gen_schema.h"

class QKeyEvent;
class QString;
class QWidget;

namespace brv::prompter {

// Runs a function on the input (the value only when not empty); a failure
// shows a toast of the engine's message for 2500 ms.
void runPrompterFunction(const std::string& name, const std::string& key,
                         const std::string& value);
// The keys of a prompter window (Space, arrows, Page Up/Down, Home, + and
// -); false when not handled, when the key is empty or with Ctrl, Alt or
// Meta held.
bool handlePrompterKey(const std::string& key, QKeyEvent* event);

// Opens (or raises) the one controller, on the input when it is a
// teleprompter.
void openPrompterController(const std::string& key);
// The controller while it exists (tests, the harness).
QWidget* prompterController();

void showPrompterOnDisplay(const std::string& key, int screen, bool mirrored);
void closePrompterDisplay();
bool prompterDisplayOpen();
QWidget* prompterDisplay();

std::vector<gen::Field> prompterFields();
QWidget* prompterInputPage(std::function<std::vector<NewInput>(QString&)>& makeInputs);
QWidget* prompterSettingsTab(const std::string& inputKey);

// The UI registrations: window id, Tools entry, Add Input page, settings
// tab, card menu entries and the web route.
void registerPrompterUi();

}  // namespace brv::prompter
