// The module "decklink_output_ui": the genlock entries of the input menu, the
// "DeckLink" settings page with its Tools entry and the status-bar readout of
// the outputs.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::decklink {

void initOutputUi(ModuleContext& context);
void shutdownOutputUi();

}  // namespace brv::decklink
