// The templates module: the "Placeholder" input type and the "QuickSetup"
// function. Their page, menu entry and window are the module
// "workspace_templates_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::templates {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::workspace::templates
