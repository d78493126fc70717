#pragma once

#include "state/input_state.h"

namespace brv::switching {

// A Mix input is a mix context; its virtual duplicates are not.
inline bool isMixInput(const InputState& in) { return in.type == "Mix" && in.virtualOf.empty(); }

}  // namespace brv::switching
