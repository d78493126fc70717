// The "scoreboard" module: the Scoreboard input type, its named functions,
// its state route, the clock that scoreboards and teleprompters run on, the
// parameters every scoreboard input is given and the scoreboard values the
// input card's quick-edit panel shows. Its windows are the module
// "scoreboard_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::scoreboard {

void init(ModuleContext& context);
void shutdown();

// Gives every scoreboard input without params (or with params that are not
// a non-empty object) a basketball scoreboard's defaults, without marking
// the production unsaved.
void seedParams();

}  // namespace brv::scoreboard
