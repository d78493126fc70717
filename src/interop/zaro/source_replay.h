// The replay input of a zAro preset: the recordings folder (the element's
// text) and the settings zAro keeps in "replay2.xml" inside it, which is
// read and never written. Part of readSource and writeSource.
#pragma once

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

void readReplaySource(const XNode& node, InputState& input, SourceIo& io);
// Code 3000 only: the folder back as the element text.
void writeReplaySource(XNode& node, const InputState& input, SourceIo& io);

}  // namespace brv::zaro
