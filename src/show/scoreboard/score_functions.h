// The twenty-nine "Scoreboard" named functions: their catalog rows, each
// with a handler that changes the targeted scoreboard input, and the readers
// of their Value texts. GUI thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

namespace brv::scoreboard {

std::vector<FunctionDef> scoreboardFunctionDefs();
// Runs a call of one of the twenty-nine names (exact spelling); false for
// any other name. Failures throw ApiError; a call that changed nothing says
// why in `unchanged`.
bool scoreboardFunction(const std::string& name, const FunctionCall& call,
                        std::string* unchanged = nullptr);

// The number a whole Value text writes (readNumberValue: a point or a comma
// as the decimal mark), rounded halves away from zero; `fallback` for an
// empty text; throws "Invalid value: <text>" for any other.
int intValue(const std::string& text, int fallback);
// The trimmed texts before and after the first comma.
std::pair<std::string, std::string> pairValue(const std::string& text);

// The engine the scoreboard's route, windows and pages run calls through
// (set while the scoreboard module runs; null otherwise).
Engine*& scoreEngine();

}  // namespace brv::scoreboard
