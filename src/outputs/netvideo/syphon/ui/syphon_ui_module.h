// The module "syphon_ui": the Syphon page of the Add Input dialog.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::syphon {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::syphon
