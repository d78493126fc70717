// The module "decklink_output": the playout functions and genlock, the
// DeckLink External renderers, the device directory of the SDI layer.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::decklink {

void initOutput(ModuleContext& context);
void shutdownOutput();

}  // namespace brv::decklink
