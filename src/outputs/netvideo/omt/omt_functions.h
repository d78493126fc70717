// The OMT named functions: choose an OMT input's source, switch its
// preview-only stream.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::omt {

std::vector<FunctionDef> functionDefs();
// The index as the C library's atoi reads it (leading spaces, a sign,
// digits; none gives 0), kept within int.
int leadingInteger(const std::string& text);

}  // namespace brv::omt
