// The module "remote" ties the control surfaces together once the OSC
// server and the button deck have started: the handler of the function
// CommandPalette, the command palette itself, the Tools entries of the
// group "Control" and the hidden functions that operate the interface.
#pragma once

namespace brv {
struct ModuleContext;
}  // namespace brv

namespace brv::remote {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::remote
