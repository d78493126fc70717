/*
 * Hooks the deck into the application: init registers the Remote functions, starts the deck with
 * the engine and adds its HTTP route, and shutdown stops the deck.
 */
#include "control/deck/deck_module.h"

#include "control/deck/deck.h"
#include "control/deck/deck_functions.h"
#include "control/deck/deck_routes.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/http/route_registry.h"

namespace brv::deck {


void init(ModuleContext& context) {
  context.addFunctions("Remote", remoteFunctions());
  Deck::get().init(context.engine);
  HttpRouteRegistry::add("deck", &deckRoute);
}

void shutdown() {
  Deck::get().shutdown();
}

}  // namespace brv::deck
