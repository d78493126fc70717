// Finding the field of a title that a call addresses, and applying one of
// the title's saved presets of field values.
#pragma once

#include <string>

#include "state/function_call.h"
#include "state/input_state.h"

namespace brv {

// A field name's key: lower case, without one of the endings ".text",
// ".source", ".fill.color" or ".color" (the first it ends with and is
// longer than).
std::string titleFieldKey(const std::string& name);

// The field of the input's title that the call's SelectedName (by name in
// any case, then by key) or else SelectedIndex (0-based) addresses; without
// either, the first "Text" field. Null when there is none.
TitleField* findTitleField(InputState& input, const FunctionCall& call);

// Sets the selected preset to `index` (also outside the list) and, for an
// index inside it, the value of each field the preset names. A preset that
// is no JSON object, or a value that is no text, ends it silently.
void applyTitlePreset(InputState& input, int index);

}  // namespace brv
