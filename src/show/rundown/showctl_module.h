// The module "showctl": the rundown with its functions, windows, status
// widget, Output-monitor countdown and state route, and the Tools entries of
// show control.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::showctl {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::showctl
