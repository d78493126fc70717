// The structured attributes of a zAro Input element: the positions of the
// main picture and the ten layers with the inputs on them ("Overlay0-9",
// "Positions", "PositionsExtended"), the triggers ("Triggers") and the
// items of a list input ("Videos"), both ways. Export rewrites an
// attribute only when its content changed.
#pragma once

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// The main picture, the layers and the triggers.
void readLayers(const XNode& node, InputState& input);
void writeLayers(XNode& node, const InputState& input, const NumberByKey& numberByKey);

void readListItems(const XNode& node, InputState& input, SourceIo& io);
void writeListItems(XNode& node, const InputState& input, const json* record);

}  // namespace brv::zaro
