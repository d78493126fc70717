// The module "zaroio_ui": the window of the last zAro import report, under
// its id "zaroImportReport".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::zaroio {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::zaroio
