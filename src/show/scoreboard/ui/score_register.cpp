// What the scoreboard adds to the windows: the window id, the Tools entry,
// the Add Input page, the settings tab and the card menu entry.
#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "engine/module.h"
#include "show/scoreboard/ui/score_ui.h"
#include "state/input_state.h"

namespace brv::scoreboard {

namespace {

// Shared by the settings tab and the card menu entry. The text has to equal the type that the Add
// Input page gives a new input.
bool isScoreboardInput(const InputState& in) { return in.type == "Scoreboard"; }

}  // namespace

void registerScoreboardUi(ModuleContext&) {
  // An empty key leaves the controller's selection as it is; the card menu entry below passes the
  // input's key instead.
  DialogRegistry::add("scoreboard", [] { openScoreboardController({}); });
  // Gives null while no controller exists, so the lookup does not create the window.
  DialogRegistry::addWindow("scoreboard", []() -> QObject* { return scoreboardController(); });
  ToolsMenuRegistry::add(
      {"Scoreboard Controller", [] { openScoreboardController({}); }, "Presenter", 86});
  InputPageRegistry::add(
      {"Scoreboard", "swap",
       [](InputPageRegistry::NewInputs& result) { return scoreboardInputPage(result); }, true,
       QString()});
  InputSettingsTabRegistry::add({"Scoreboard", &isScoreboardInput, [](const std::string& key) {
                                   return scoreboardSettingsTab(key);
                                 }});
  InputMenuRegistry::add({"Scoreboard Controller", &isScoreboardInput,
                          [](const std::string& key) { openScoreboardController(key); }, nullptr,
                          false});
}

// Closes the controller if there is one. The registry entries are not taken out here.
void unregisterScoreboardUi() {
  if (QWidget* window = scoreboardController()) window->close();
}

}  // namespace brv::scoreboard
