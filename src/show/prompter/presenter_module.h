// The "presenter" module: the Scoreboard and Teleprompter input types, their
// named functions, the parameters every such input is given, and the
// scoreboard values the input card's quick-edit panel shows.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presenter {

void init(ModuleContext& context);
void shutdown();

// Gives every scoreboard and teleprompter input without params (or with
// params that are not a non-empty object) its defaults (a basketball
// scoreboard; the sample script), without marking the production unsaved.
void seedParams();

}  // namespace brv::presenter
