// The names of modules that are not built yet, with the answer each gives
// until its module registers handlers. The catalog marks its built-in
// names from this table; a name outside the catalog that belongs to one of
// the families below (by prefix) answers the same way.
#pragma once

#include <optional>
#include <string>

#include "engine/catalog/function_catalog.h"

namespace brv {

// The answer of a module's name (exact canonical spelling) that nothing
// runs, or none when no module owns the name.
std::optional<NotBuiltAnswer> unbuiltModuleAnswer(const std::string& name);

// The message of a not-built answer to a call of `name` (canonical) as
// received in `raw`; empty for an answer that succeeds.
std::string notBuiltMessage(NotBuiltAnswer answer, const std::string& name, const std::string& raw);

}  // namespace brv
