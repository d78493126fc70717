// The multi-box layouts module: the layout functions, the Multi-Box Layouts
// window by id, its Tools entry and the input menu entry; the running
// morphs stop with it.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::layouts {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::workspace::layouts
