// The module "zaro_ui": the window of the last zAro import report, under
// its id "zaroImportReport".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::zaro {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::zaro
