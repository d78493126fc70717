/*
 * Entry points of the UI module, which hand its registration and removal to the functions of
 * score_ui.
 */
#include "show/scoreboard/ui/scoreboard_ui_module.h"

#include "show/scoreboard/ui/score_ui.h"

namespace brv::scoreboard {

void initUi(ModuleContext& context) { registerScoreboardUi(context); }

void shutdownUi() { unregisterScoreboardUi(); }

}  // namespace brv::scoreboard
