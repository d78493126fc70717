// The kinds of input a function acts on. A call that names an input of
// another kind (Play on a Colour input, NextItem on a camera) changes
// nothing; the function engine answers it so before the handler runs, in
// one wording for every door: "Nothing changed: Input 3 (Colour) does not
// play".
#pragma once

#include <functional>
#include <string>

namespace brv {

struct InputState;

// Why a function does not act on an input; empty when it does.
using InputKindCheck = std::function<std::string(const InputState&)>;

// The check of the function named exactly `name`; empty for a function
// that acts on any input, or on none.
InputKindCheck inputKindCheck(const std::string& name);

// "Input 3 (Colour)": how an answer names an input.
std::string inputInAnswer(const InputState& input);

}  // namespace brv
