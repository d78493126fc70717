// The named functions of the multi-box layouts: apply a layout by name,
// step to the next or previous layout with room for the layers, swap two
// layers, put an input into a layer with an animation and create an input
// that shows others in a layout.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv::workspace {

// "LayoutApply", "LayoutNext", "LayoutPrevious", "LayoutSwap", "LayoutCreate",
// "SetLayerAnimated" and "SwapLayerAnimated".
std::vector<FunctionDef> layoutFunctions();

// The layout recorded as last applied to the input; empty when none.
std::string currentLayoutName(const std::string& inputKey);

}  // namespace brv::workspace
