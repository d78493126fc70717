// The per-type values of zAro Input elements of local capture: cameras,
// DeckLink cards, screen and window capture, audio devices and the video
// delay. Device names of the computer that wrote the preset are kept as
// labels and written back unchanged. Part of readSource and writeSource.
#pragma once

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

bool readCaptureSource(const XNode& node, InputState& input, SourceIo& io);
bool writeCaptureSource(XNode& node, const InputState& input, SourceIo& io, int code);

}  // namespace brv::zaro
