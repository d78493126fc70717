// The inputs whose pictures only a multiview shows: their decoding may give
// way first when the machine cannot keep up, as nothing on the program, the
// preview or a recording shows them.
#pragma once

#include <set>
#include <string>

#include "engine/plan/frame_plan.h"

namespace brv {

struct ProductionState;

// The inputs a multiview's tiles show that nothing else the plan or the
// production names reads: the program of each mix (its active input, its
// transition's inputs, stinger and mattes, its overlays), the preview of
// each mix and its overlays, the views asked for, and every input that
// another input takes as a layer, copies or shows as its view. Enabled or
// not, a layer counts: a reference the plan might draw from keeps its input
// off the list. An input whose sound is not muted is never on it.
std::set<std::string> multiviewOnlyInputs(const FramePlan& plan, const ProductionState& production);

}  // namespace brv
