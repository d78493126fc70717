// The values of a zAro Input element that depend on the kind of input: the
// media path (the element's text), image-sequence files, slide-show
// settings and colours, both ways. Export edits the element in place and
// writes back the preset's own path text for a file that did not change.
#pragma once

#include "interop/zaro/preset_context.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// Dispatches on the input's own type (already decided).
void readSource(const XNode& node, InputState& input, SourceIo& io);
// Dispatches on the element's zAro code.
void writeSource(XNode& node, const InputState& input, SourceIo& io);

// Replaces the element's text (dropping its children) when it differs.
void setElementText(XNode& node, const QString& text);

}  // namespace brv::zaro
