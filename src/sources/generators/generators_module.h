// The module "generators": the inputs drawn by code (clock, test signal, QR
// code, audio visualiser, audio monitor), each registered with its source
// type and named functions. Their pages, tabs and menu entries are the
// module "generators_ui".
#pragma once

namespace brv {

struct ModuleContext;

namespace gen {

void init(ModuleContext& context);
void shutdown();

// One generator type's registration, called by init in order.
void registerClock(ModuleContext& context);
void registerQrCode(ModuleContext& context);
void unregisterQrCode();
void registerTestSignals(ModuleContext& context);
void unregisterTestSignals();
void registerVisualizer(ModuleContext& context);
void registerAudioMonitor(ModuleContext& context);
void unregisterAudioMonitor();
// Sets each test signal input's audio flag from its settings (GUI thread).
void syncAudioFlags();

}  // namespace gen
}  // namespace brv
