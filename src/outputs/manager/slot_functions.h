// The named functions that choose what an output slot shows and switch the
// NDI and OMT outputs on or off.
#pragma once

#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

// "SetOutput2" to "SetOutput8", "SetOutputExternal2" and the NDI and OMT
// switches. The catalog order puts the four newer slot names first.
std::vector<FunctionDef> slotFunctions();

// The slot index a "SetOutputN" name addresses: the last digit less one;
// "SetOutputExternal2" shares slot index 1 with "SetOutput2". -1 for a name
// of no slot.
int slotIndexOf(const std::string& name);

// The source text of a slot: "Output" for an empty Value, "Input" and the
// input's number for the Value "Input" (1 when the input is unknown), else
// the Value as given.
std::string slotSource(const std::string& value, const InputState* input);

}  // namespace brv
