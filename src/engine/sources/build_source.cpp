// Turning an input into its source: the registered factories first; the
// built-in source types of the sources folder attach after them.
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"

namespace brv {

std::unique_ptr<Source> Engine::buildSource(const InputState& input) const {
  if (const SourceFactory* factory = SourceRegistry::find(input.type))
    if (std::unique_ptr<Source> source = (*factory)(input)) return source;
  return nullptr;
}

}  // namespace brv
