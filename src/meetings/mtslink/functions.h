// The six named functions of MTS Link meetings.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::mtslink {

std::vector<FunctionDef> functions();
// The input a call means: its "Input" when that is an MTS Link input, else
// the first MTS Link input; throws "No MTS Link input" without one.
std::string callInputKey(const FunctionCall& call);

}  // namespace brv::mtslink
