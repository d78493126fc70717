// The named functions of streaming, SRT outputs and External outputs.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/function_call.h"

namespace brv {

class Outputs;

// A Value of 1 to 9 decimal digits as a number; nothing otherwise.
std::optional<int> numericValue(const std::string& value);
// The functions with the call parameters each reads.
const std::vector<std::pair<std::string, std::vector<std::string>>>& streamFunctions();
// Handles the functions; false for any other name.
bool handleStreamFunction(Outputs& outputs, const std::string& name, const FunctionCall& call);

}  // namespace brv
