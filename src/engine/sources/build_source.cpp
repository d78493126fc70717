// Turning an input into its source through the registered source types.
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "state/input_state.h"

namespace brv {

std::unique_ptr<Source> Engine::buildSource(const InputState& input) const {
  return sourceTypes_.build(input);
}

}  // namespace brv
