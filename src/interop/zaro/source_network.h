// The per-type values of zAro Input elements that receive pictures over a
// network: streams (SRT included), NDI, OMT, web pages and video calls.
// Part of readSource and writeSource.
#pragma once

#include "state/input_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// True when the input's own type is one of these and was read.
bool readNetworkSource(const XNode& node, InputState& input);
// True when the element's code is one of these and was written.
bool writeNetworkSource(XNode& node, const InputState& input, int code);

}  // namespace brv::zaro
