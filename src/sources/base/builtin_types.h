// The input types the sources folder provides itself. What each type can do
// is in the one input-type table (state/vocab/input_types.h).
#pragma once

#include <vector>

namespace brv {

// Every built-in type name, in the order of the built-in rules.
const std::vector<const char*>& builtInTypes();

}  // namespace brv
