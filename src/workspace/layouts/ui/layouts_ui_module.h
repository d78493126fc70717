// The module "workspace_layouts_ui": the Multi-Box Layouts window under its
// id "layouts", in the Tools menu and in the input menu.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::layouts {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::workspace::layouts
