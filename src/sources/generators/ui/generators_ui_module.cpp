/*
 * Brings up the five generator types' screens in a fixed order; shutdown undoes two, the last
 * registered first.
 */
#include "sources/generators/ui/generators_ui_module.h"

namespace brv::gen {

void initUi(ModuleContext& context) {
  registerClockUi(context);
  registerQrCodeUi(context);
  registerTestSignalsUi(context);
  registerVisualizerUi(context);
  registerAudioMonitorUi(context);
}

void shutdownUi() {
  unregisterAudioMonitorUi();
  unregisterTestSignalsUi();
}

}  // namespace brv::gen
