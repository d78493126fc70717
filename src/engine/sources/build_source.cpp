// Turning an input into its source through the registered source types.
#include "engine/sources/source_manager.h"
#include "engine/sources/source.h"
#include "state/input_state.h"

namespace brv {

std::unique_ptr<Source> SourceManager::buildSource(const InputState& input) const {
  return types_.build(input);
}

}  // namespace brv
