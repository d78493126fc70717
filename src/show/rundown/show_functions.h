// The named functions of show control: the rundown's transport, added time
// and CSV exchange, and the names of the scheduler and studio clock, which
// answer "Function not found" until those parts run them.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::showctl {

// The fifteen entries of the category "Show Control", in catalog order.
std::vector<FunctionDef> showFunctions();

}  // namespace brv::showctl
