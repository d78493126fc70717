// The module "tally": the serial tally lights, fed by the engine's
// tally changes and a 500 ms timer. At shutdown every lit light is
// darkened, waiting at most 200 ms for the lines to leave.
#pragma once

namespace brv {
struct ModuleContext;
class SerialTally;
}  // namespace brv

namespace brv::tallyserial {

inline constexpr int kShutdownWaitMs = 200;

void init(ModuleContext& context);
void shutdown();
// The running tally, or null.
SerialTally* serialTally();

}  // namespace brv::tallyserial
