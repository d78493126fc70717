// What the scoreboard adds to the windows and the web: the window id, the
// Tools entry, the Add Input page, the settings tab, the card menu entry and
// the remote scorekeeper route.
#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "show/scoreboard/score_ui.h"
#include "show/scoreboard/score_web.h"
#include "state/input_state.h"

namespace brv::presenter {

namespace {

bool isScoreboardInput(const InputState& in) { return in.type == "Scoreboard"; }

}  // namespace

void registerScoreboardUi(ModuleContext& context) {
  scoreEngine() = &context.engine;
  DialogRegistry::add("scoreboard", [] { openScoreboardController({}); });
  DialogRegistry::addWindow("scoreboard", []() -> QObject* { return scoreboardController(); });
  ToolsMenuRegistry::add(
      {"Scoreboard Controller", [] { openScoreboardController({}); }, "Presenter"});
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
  HttpRouteRegistry::add("scoreboard", &scoreboardRoute);
}

void unregisterScoreboardUi() {
  if (QWidget* window = scoreboardController()) window->close();
  scoreEngine() = nullptr;
}

}  // namespace brv::presenter
