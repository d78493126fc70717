// The named functions of Custom inputs and the "custom" HTTP route.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::custom {

bool isCustomInput(const InputState& input);
// CustomSet, CustomTrigger and CustomReload.
std::vector<FunctionDef> functionDefs();
// Runs one of the three by name with the call's Input and Value; throws
// ApiError.
void runFunction(const std::string& name, const std::string& input, const std::string& value);
// Every Custom input's state, ports and controls, in production order, as
// compact JSON text.
std::string routeBody();

}  // namespace brv::custom
