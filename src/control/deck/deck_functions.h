// The named functions of the "Remote" category, in their catalog order:
// OSCSend, CommandPalette, DeckPress, DeckPage and DeckShowHide. The deck
// brings the handlers of its three; the other two are filled in by the
// modules that run them (the first registration with a handler wins).
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

class Deck;

std::vector<FunctionDef> remoteFunctions();

// The bodies of DeckPress and DeckPage; throw ApiError with the text the
// caller reads.
void deckPressFunction(Deck& deck, const std::string& value);
void deckPageFunction(Deck& deck, const std::string& value);

}  // namespace brv
