// The named functions of show control: the rundown's transport, added time
// and CSV exchange, the scheduler's switch and manual runs, and the name of
// the studio clock's full screen, which answers "Function not found" until
// that window exists.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::showctl {

// The fifteen entries of the category "Show Control", in catalog order.
std::vector<FunctionDef> showFunctions();

}  // namespace brv::showctl
