// The operator's controls of video calls: the Call Manager window by id,
// the chat function and the context-menu entries of Video Call inputs.
#pragma once

namespace brv {

struct ModuleContext;

namespace call_manager {

void init(ModuleContext& context);
void shutdown();

}  // namespace call_manager

}  // namespace brv
