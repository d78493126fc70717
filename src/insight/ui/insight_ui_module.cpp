/*
 * Starts the loudness half, then the as-run half; shutdown does nothing.
 */
#include "insight/ui/insight_ui_module.h"

namespace brv::insight {

void initUi(ModuleContext&) {
  initLoudnessUi();
  initAsRunUi();
}

void shutdownUi() {}

}  // namespace brv::insight
