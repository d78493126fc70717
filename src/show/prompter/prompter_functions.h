// The thirteen "Prompter…" named functions: their catalog rows and the
// handler that carries one out on a teleprompter input. GUI thread.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

namespace brv {
class Engine;
}

namespace brv::prompter {

std::vector<FunctionDef> prompterFunctionDefs();
// Runs a call of one of the thirteen names (exact spelling); false for any
// other name. Failures throw ApiError before anything changes. `remote`:
// the call came over the network (PrompterLoad then reads only below
// Documents or the data folder).
bool prompterFunction(const std::string& name, const FunctionCall& call, bool remote = false);

// The engine the functions, windows and pages run calls through (set while
// the prompter module starts; null otherwise).
Engine*& prompterEngine();

}  // namespace brv::prompter
