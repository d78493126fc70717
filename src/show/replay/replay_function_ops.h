// Shared pieces of the replay functions: how they read their Value, and the
// list of further handlers (import, export, event editing) that the replay
// handler asks before its own names.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "state/function_call.h"

namespace brv {

class ReplayEngine;

namespace replayfn {

// The decimal number the whole text writes, as every function reads one
// (readNumberValue: a point or a comma fraction, no other base, nothing
// after it, within range); the fallback when the text is empty or blank.
// Any other text is refused with ApiError "Value is not a number: <text>",
// before anything acts on it.
double number(const std::string& text, double fallback);
// As number, with the fallback for a text that is no number too.
double numberOr(const std::string& text, double fallback);
// As number, truncated toward zero; the fallback when it does not fit.
int integer(const std::string& text, int fallback);
// Whole integers separated by commas; pieces that are none ("x", "2x",
// "1.5") are left out: a list of event ids never fails on its Value.
std::vector<int> idList(const std::string& text);

}  // namespace replayfn

// Takes a claimed replay call; true when it ran it.
using ReplayFunctionOp =
    std::function<bool(ReplayEngine&, const std::string& name, const FunctionCall& call)>;
std::vector<ReplayFunctionOp>& replayFunctionOps();
// The names the further handlers run, for the catalog.
std::set<std::string>& replayOpNames();
// Run at quit, before the recorders go: stop import and export threads.
std::vector<std::function<void(ReplayEngine&)>>& replayStopHooks();

}  // namespace brv
