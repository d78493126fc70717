// The module "workspace_templates_ui": the Placeholder page of Add Input, the
// Replace Source dialog of Placeholder inputs and the Quick Setup window.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::templates {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::workspace::templates
