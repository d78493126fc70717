#include "control/deck/deck_module.h"

#include "app/registries/dialog_registry.h"
#include "control/deck/deck.h"
#include "control/deck/deck_functions.h"
#include "control/deck/deck_routes.h"
#include "control/deck/ui/deck_window.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/http/route_registry.h"

namespace brv::deck {

namespace {
Engine* gEngine = nullptr;
}  // namespace

void init(ModuleContext& context) {
  context.addFunctions("Remote", remoteFunctions());
  gEngine = &context.engine;
  Deck::get().init(context.engine);
  initDeckUi(context.engine);
  HttpRouteRegistry::add("deck", &deckRoute);
}

void shutdown() {
  if (gEngine) shutdownDeckUi(*gEngine);
  Deck::get().shutdown();
  gEngine = nullptr;
}

}  // namespace brv::deck
