// The module "insight_ui": the windows, Tools entries and status-bar
// readout of the loudness meter and the as-run log.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::insight {

void initUi(ModuleContext& context);
void shutdownUi();

// The two halves, each beside the windows it registers.
void initLoudnessUi();
void initAsRunUi();

}  // namespace brv::insight
