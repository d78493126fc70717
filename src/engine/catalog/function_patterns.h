// Families of function names matched by a pattern instead of one by one:
// "SetLayer3Zoom", "BusXAudioOn", "PTZMoveLeft" and the like. The dispatcher
// tries them, in registration order, for every name that no catalog entry
// runs; the first family whose pattern matches the whole canonical name
// takes the call. Each pattern is compiled once, when it is registered, and
// the outcome for a name is remembered. Registration belongs to start-up;
// matching to the GUI thread.
//
// The engine gives the catalog names that no handler runs and a family
// matches that family as their handler (fn::bindFamilyNames), so that the
// catalog lists them as built; a module's own handler registered later
// still replaces it.
//
// A family marked `hooksFirst` belongs to a module that may be missing or
// may decline (a camera control for "PTZ..."): the call hooks are asked
// first, and the family's handler is the built-in fall-back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

// The pattern's groups 1..n of the matched name (index 0 is the whole
// name); a group that took no part in the match is empty.
using PatternGroups = std::vector<std::string>;
using PatternHandler = std::function<void(Engine&, const CallArgs&, const PatternGroups&)>;

struct FunctionPattern {
  std::string pattern;  // ECMAScript regular expression matched against the whole name
  std::string owner;
  bool hooksFirst = false;
  PatternHandler handler;
  // What FunctionDef::storeOnly says, for every name of the family.
  bool storeOnly = false;
};

// Appends families; a pattern already registered (same text) is skipped.
void registerFunctionPatterns(const std::vector<FunctionPattern>& patterns);

// The first family whose pattern matches all of `name`, with its groups in
// `groups`; null when none does.
const FunctionPattern* matchFunctionPattern(const std::string& name, PatternGroups& groups);

}  // namespace brv
