// The module "decklink_sdi_ui": the "SDI Data" tab and menu entry of
// DeckLink inputs.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::decklink {

void initSdiUi(ModuleContext& context);
void shutdownSdiUi();

}  // namespace brv::decklink
