// The named functions of DeckLink playout and genlock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::decklink {

std::vector<FunctionDef> outputFunctions();
const std::set<std::string>& liveTypes();

}  // namespace brv::decklink
