// The volume an audio fade moves, located in the production.
#pragma once

#include <string>

#include "engine/switching/switching_types.h"

namespace brv {

struct ProductionState;

namespace switching {

// The volume selected by `kind` and `key`, or null when there is none (an
// input key naming no input, an empty bus key).
double* fadedVolume(ProductionState& production, FadeKind kind, const std::string& key);

}  // namespace switching
}  // namespace brv
