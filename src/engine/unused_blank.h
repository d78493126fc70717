// Whether an input is a placeholder that the engine may replace freely.
#pragma once

namespace brv {

struct InputState;

// True for a "Blank" input titled "Blank" that the operator did not add as a
// blank on purpose, that shows no other input on its layers and that no
// input of the stored production shows on one of its layers.
bool isUnusedBlank(const InputState& input);

}  // namespace brv
