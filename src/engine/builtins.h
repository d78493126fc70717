// The table of built-in functions the dispatcher runs. Each family of
// functions registers its names (or name patterns) here at static
// initialisation; the dispatcher tries the stages in a fixed order around the
// modules' handler hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/function_call.h"

namespace brv {

class Engine;
struct InputState;

// One call as the dispatcher hands it to a built-in function.
struct CallArgs {
  const FunctionCall& call;        // as received
  std::string name;                // canonical function name
  std::string ctx;                 // mix context key chosen by the Mix parameter
  std::string value;               // the Value parameter
  InputState* input;               // the input named by the Input parameter, or null
  std::vector<std::string> match;  // sub-matches of a pattern name ([0] is the whole name)
};

using BuiltinFunction = std::function<void(Engine&, const CallArgs&)>;

// When a built-in is tried, relative to the modules' handler hooks.
enum class BuiltinStage {
  // Before anything else; such a name never reaches a handler.
  BeforeModules,
  // Names of the module pattern that no handler took.
  ModuleFallback,
  // After the module pattern; names no module claims.
  AfterModules,
};

// Registers a built-in by its exact canonical name; the first registration of
// a name wins.
void registerBuiltin(BuiltinStage stage, const std::string& name, BuiltinFunction fn);

// Registers a built-in for every name that matches `pattern` as a whole
// (a regular expression); patterns are tried in registration order after the
// exact names of the same stage.
void registerBuiltinPattern(BuiltinStage stage, const std::string& pattern, BuiltinFunction fn);

// The built-in of a stage for a canonical name, or null; `match` receives the
// sub-matches of a pattern.
const BuiltinFunction* findBuiltin(BuiltinStage stage, const std::string& name,
                                   std::vector<std::string>* match);

}  // namespace brv
