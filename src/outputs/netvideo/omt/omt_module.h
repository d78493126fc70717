// The module "omt": the "OMT" input type, the OMT functions, the OMT output
// controller, the source list and sender figures for the windows, tally.
#pragma once

namespace brv {
struct ModuleContext;
class Engine;
}  // namespace brv

namespace brv::netout {
class OutputController;
}

namespace brv::omt {

void init(ModuleContext& context);
void shutdown();
// The OMT output controller; null before init.
const netout::OutputController* outputController();
// Sends the engine's tally to every OMT input (only changes go out).
void refreshTally(Engine& engine);

}  // namespace brv::omt
