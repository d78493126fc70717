// The module "generators_ui": the screens of the inputs drawn by code, each
// type's Add Input page, input settings tab and card menu entries.
#pragma once

namespace brv {

struct ModuleContext;

namespace gen {

void initUi(ModuleContext& context);
void shutdownUi();

// One generator type's screens, registered by initUi in order.
void registerClockUi(ModuleContext& context);
void registerQrCodeUi(ModuleContext& context);
void registerTestSignalsUi(ModuleContext& context);
void unregisterTestSignalsUi();
void registerVisualizerUi(ModuleContext& context);
void registerAudioMonitorUi(ModuleContext& context);
void unregisterAudioMonitorUi();

}  // namespace gen
}  // namespace brv
