// The Render Graph in the application: the function "RenderGraphShowHide",
// the window id "renderGraph", the HTTP route "rendergraph" and the Tools
// entry "Render Graph".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::rendergraph {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::rendergraph
