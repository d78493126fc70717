// The "presenter" module: the Scoreboard input type, its named functions,
// the parameters every scoreboard input is given, and the scoreboard values
// the input card's quick-edit panel shows.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presenter {

void init(ModuleContext& context);
void shutdown();

// Gives every scoreboard input without params (or with params that are not
// a non-empty object) the defaults of a basketball scoreboard, without
// marking the production unsaved.
void seedParams();

}  // namespace brv::presenter
