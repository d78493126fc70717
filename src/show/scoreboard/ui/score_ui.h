// The scoreboard's windows and pages: the Scoreboard Controller (the live
// scoring desk), the key map it scores with, the Add Input page, the input's
// settings tab, and their registration with the rest of the program. Every
// action runs a "Scoreboard..." function through the engine. GUI thread.
#pragma once

#include <QString>
#include <Qt>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/registries/new_input.h"
#include "show/scoreboard/score_functions.h"
#include "show/scoreboard/score_params.h"

class QString;
class QWidget;

namespace brv {
class Engine;
struct ModuleContext;
}  // namespace brv

namespace brv::scoreboard {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

// Runs a function on the scoreboard input (with a Value only when `value`
// is not empty). A failure shows the engine's message in a toast for
// 2500 ms and gives false.
bool runScoreFunction(const std::string& name, const std::string& key, const std::string& value);

// What a key of the controller runs: the function and its Value (empty: no
// Value). `key` is the layout-independent key code (`physicalKey`); null for
// a key the map does not hold and for any key pressed with Ctrl, Alt or
// Meta. Escape is not in the map: the window closes itself.
std::optional<std::pair<std::string, std::string>> scoreKeyCall(int key,
                                                                Qt::KeyboardModifiers modifiers,
                                                                double shotShortMs);
// The Value the short shot-clock button and "T" send: the short length in
// whole seconds, rounded, as the button shows it.
std::string shortShotValue(double shotShortMs);

// Opens (or raises) the one controller window; a key of a scoreboard input
// selects it, any other key keeps the selection.
void openScoreboardController(const std::string& key);
// The controller while it exists (tests, the harness).
QWidget* scoreboardController();
// Runs the open controller's refresh (as on a production change) and then
// its clock tick (as every 100 ms); nothing without a controller.
void refreshScoreboardController();

// The rules of a sport preset as the Add Input page describes them (rich
// text).
QString scoreDescription(const ScoreParams& params);
QWidget* scoreboardInputPage(std::function<std::vector<NewInput>(QString&)>& build);
QWidget* scoreboardSettingsTab(const std::string& key);

// The window id, Tools entry, Add Input page, settings tab, card menu entry
// and web route.
void registerScoreboardUi(ModuleContext& context);
void unregisterScoreboardUi();

}  // namespace brv::scoreboard
