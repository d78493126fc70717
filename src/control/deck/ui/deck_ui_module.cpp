/*
 * Ties the Button Deck window to the module's lifetime, remembering the engine because shutdown is
 * handed no context.
 */
#include "control/deck/ui/deck_ui_module.h"

#include "control/deck/ui/deck_window.h"
#include "engine/module.h"

namespace brv::deck {

namespace {

Engine* gEngine = nullptr;

}  // namespace

void initUi(ModuleContext& context) {
  gEngine = &context.engine;
  initDeckUi(context.engine);
}

void shutdownUi() {
  if (gEngine) shutdownDeckUi(*gEngine);
  gEngine = nullptr;
}

}  // namespace brv::deck
