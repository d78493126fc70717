// The module "call_ui": the operator's controls of video calls, the Call
// Manager window by id, the chat function and the context-menu entries of
// Video Call inputs.
#pragma once

namespace brv {

struct ModuleContext;

namespace call {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace call

}  // namespace brv
