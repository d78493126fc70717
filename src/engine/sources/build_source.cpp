// Turning an input into its source: the registered factories first; the
// built-in source types of the sources folder attach after them.
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"

namespace brv {

std::unique_ptr<Source> Engine::buildSource(const InputState& input) const {
  return SourceRegistry::build(input);
}

}  // namespace brv
