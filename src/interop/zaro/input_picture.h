// The picture processing of a zAro Input element (its "VideoShader_"
// attributes and the key fill) and an input's colour adjustment, colour
// correction, key, crop, deinterlacing and sharpening, both ways. Export
// writes only what differs from what the element says.
#pragma once

#include "state/input_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

double shaderValue(const XNode& node, const char* name, double fallback);
void putShaderF(XNode& node, const char* name, double value);
void putShaderB(XNode& node, const char* name, bool value);
// A 0-255 level written as a whole number when it moved by more than half
// a step.
void putShaderLevel(XNode& node, const char* name, double value);

void readPicture(const XNode& node, InputState& input);
void writePicture(XNode& node, const InputState& input);

}  // namespace brv::zaro
