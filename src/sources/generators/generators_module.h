// The module "generators": the inputs drawn by code (clock, test signal, QR
// code, audio visualiser), each registered with its source type, named
// functions, Add Input page, settings tab and card menu entries.
#pragma once

namespace brv {

struct ModuleContext;

namespace gen {

void init(ModuleContext& context);
void shutdown();

// One generator type's registration, called by init in order.
void registerClock(ModuleContext& context);

}  // namespace gen
}  // namespace brv
