/*
 * Checks the input's own facts first, then looks for its key on the layers of every input in the
 * stored production.
 */
#include "engine/unused_blank.h"

#include "app/store.h"

namespace brv {

namespace {

// A layer whose key is empty counts as showing nothing.
bool refersToInput(const LayerState& layer) { return layer.input && !layer.input->empty(); }

}  // namespace

bool isUnusedBlank(const InputState& input) {
  if (input.type != "Blank" || input.title != "Blank" || input.userBlank) return false;
  for (const LayerState& layer : input.layers)
    if (refersToInput(layer)) return false;
  for (const InputState& other : std::as_const(Store::get().production.inputs))
    for (const LayerState& layer : other.layers)
      if (layer.input && *layer.input == input.key) return false;
  return true;
}

}  // namespace brv
