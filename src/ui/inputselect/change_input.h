// Giving an existing input a new source: the input is stopped (a Blank with
// an empty source under its own key) while the Add Input dialog is open on
// the page of its type; OK replaces it keeping its settings, any other way
// of closing restores it as it was.
#pragma once

#include <string>

namespace brv {

class Engine;
class InputSelect;

// Returns the dialog when it is left open (`modal` false), else null.
// The input's source is stopped and restarted through `engine`.
InputSelect* changeInputSource(Engine& engine, const std::string& key, bool ask, bool modal);

}  // namespace brv
