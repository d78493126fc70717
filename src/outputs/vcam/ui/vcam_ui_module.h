// The module "vcam_ui": creating or removing the virtual cameras needs
// root, so the operator is shown the command to run.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::vcam {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::vcam
