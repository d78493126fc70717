// The multi-box layouts module: the layout functions; the running morphs
// stop with it. Its window is the module "workspace_layouts_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::layouts {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::workspace::layouts
