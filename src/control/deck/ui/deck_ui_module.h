// The module "deck_ui": the Button Deck window under its id "buttonDeck" and
// the hidden functions that drive it.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::deck {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::deck
