// The module "outputs_ui": the outputs' place in the interface. Fullscreen
// outputs show a monitor view where no screen can be presented, the Output
// monitor shows the red border while its picture is recorded, and the
// window ids "outputSettings" and "outputSettings1" to "outputSettings8"
// open the Output Settings dialogs.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::out {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::out
