// The module "remote_ui" ties the control surfaces together once the OSC
// server and the button deck have started: the handler of the function
// CommandPalette, the command palette itself, the Tools entries of the
// group "Control" and the hidden functions that operate the interface
// (remote_functions.h). Those press buttons and fill line edits of open
// windows, so they live with the windows in ui/; the feature has no core
// of its own.
#pragma once

namespace brv {
struct ModuleContext;
}  // namespace brv

namespace brv::remote {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::remote
