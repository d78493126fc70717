/*
 * Defines the slot accessors through one macro, each with its own static std::function that starts
 * empty.
 */
#include "app/registries/menu_sources.h"

namespace brv {

// The type must repeat the header's return type without the reference, or the definition will not
// match its declaration.
#define BRV_MENU_SLOT(name, type) \
  type& MenuSources::name() {     \
    static type slot;             \
    return slot;                  \
  }

BRV_MENU_SLOT(captureTargets, std::function<std::vector<CaptureTarget>(std::string*)>)
BRV_MENU_SLOT(ndiSources, std::function<std::vector<std::string>()>)
BRV_MENU_SLOT(omtSources, std::function<std::vector<std::string>()>)
BRV_MENU_SLOT(scoreboard, std::function<ScoreView(const std::string&)>)
BRV_MENU_SLOT(gameClock, std::function<GameClock(const std::string&)>)

#undef BRV_MENU_SLOT

}  // namespace brv
