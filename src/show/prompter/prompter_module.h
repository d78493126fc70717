// The "prompter" module: the Teleprompter input type, its named functions,
// its state route and the parameters every teleprompter input is given. It
// runs on the scoreboard's clock, so it starts after the module
// "scoreboard". Its windows are the module "prompter_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::prompter {

void init(ModuleContext& context);
void shutdown();

// Gives every teleprompter input without params (or with params that are not
// a non-empty object) the sample script, without marking the production
// unsaved.
void seedParams();

}  // namespace brv::prompter
