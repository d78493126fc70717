// The module "ndi": the "NDI" input type, the NDI functions and camera
// control of NDI inputs, the source list for the windows, and tally.
#pragma once

#include <string>

namespace brv {
struct ModuleContext;
class Engine;
}  // namespace brv

namespace brv::netout {
class OutputController;
}

namespace brv::ndi {

void init(ModuleContext& context);
void shutdown();
// The NDI output controller; null before init.
const netout::OutputController* outputController();

// Sends the engine's tally to every NDI input (only changes go out).
void refreshTally(Engine& engine);
// Index text as the functions read it: leading spaces, a sign, digits;
// anything else 0.
int parseIndex(const std::string& text);

}  // namespace brv::ndi
