// The module "automation_ui": the Tools menu group "Automation", listed
// after the four automation features.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

void initMenuUi(ModuleContext& context);

}  // namespace brv::automation
