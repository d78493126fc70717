/*
 * Builds handlers that edit the layer list of one input and registers them under two families of
 * names. A handler turns the call's Value into a zero-based index, finds the input, then hands
 * updateInput a lambda that does the edit. Text that does not read as a number throws before
 * updateInput is reached, while a number that names no layer makes the lambda return without
 * touching the list.
 */
#include "engine/functions/layer_functions.h"

#include <algorithm>

#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/params.h"
#include "state/input_state.h"

namespace brv {

namespace {

using fn::Switch;

// A layer number that does not read is refused, not taken as layer 1.
int layerIndex(const std::string& text) { return fn::indexFromNumber(requireValueNumber(text, 1)); }

// The sign is tested first, so the cast to size_t only ever sees an index of 0 or more. With an
// empty layer list no index passes.
bool names(const InputState& in, int index) {
  return index >= 0 && static_cast<size_t>(index) < in.layers.size();
}

fn::ServicesHandler switchLayer(Switch how) {
  return [how](const FunctionServices& services, const CallArgs& args) {
    InputState& input = services.functions.requireInput(args);
    // An empty Value skips the number check and means the first layer.
    const int index = args.value.empty() ? 0 : layerIndex(args.value);
    services.functions.updateInput(
        input,
        [&](InputState& in) {
          if (!names(in, index)) return;
          bool& enabled = in.layers[static_cast<size_t>(index)].enabled;
          enabled = how == Switch::On ? true : how == Switch::Off ? false : !enabled;
        },
        true);
  };
}

void bindLayer(const FunctionServices& services, const CallArgs& args) {
  const auto parts = splitList(args.value);
  const int index = layerIndex(parts.empty() ? std::string("1") : parts[0]);
  std::optional<std::string> bound;
  if (parts.size() >= 2)
    if (const InputState* other = services.resolve(parts[1], false)) bound = other->key;
  // A missing or unresolved second part leaves `bound` empty, and the lambda then clears the
  // layer's input but still switches the layer on.
  InputState& input = services.functions.requireInput(args);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (!names(in, index)) return;
        LayerState& layer = in.layers[static_cast<size_t>(index)];
        layer.input = bound;
        layer.enabled = true;
      },
      true);
}

void moveLayer(const FunctionServices& services, const CallArgs& args) {
  const auto parts = splitList(args.value);
  const int from = layerIndex(parts.empty() ? std::string("1") : parts[0]);
  // A target below 1 means the first place; one beyond the end the last.
  const std::string targetText = parts.size() >= 2 ? parts[1] : std::string("1");
  const double targetNumber = std::trunc(requireValueNumber(targetText, 1));
  InputState& input = services.functions.requireInput(args);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        if (!names(in, from)) return;
        LayerState layer = in.layers[static_cast<size_t>(from)];
        // The layer is taken out before the target is worked out, so the limit is the shortened
        // list. With layers A B C D, moving 1 to 3 leaves B C D, inserts at index 2 and gives B C
        // A D; a target of 9 is cut to index 3, the end.
        in.layers.erase(in.layers.begin() + from);
        size_t to = 0;
        if (targetNumber - 1 >= 0)
          to = static_cast<size_t>(std::min(targetNumber - 1, static_cast<double>(in.layers.size())));
        in.layers.insert(in.layers.begin() + static_cast<std::ptrdiff_t>(to), std::move(layer));
      },
      true);
}

}  // namespace

void registerLayerFunctions() {
  fn::DefList list{"layers", {}};
  const std::vector<std::string> params{"Input", "Value"};
  for (const char* prefix : {"Layer", "MultiViewOverlay"}) {
    const std::string p = prefix;
    list.add(p + "On", params, switchLayer(Switch::On));
    list.add(p + "Off", params, switchLayer(Switch::Off));
  }
  list.add("LayerOnOff", params, switchLayer(Switch::Toggle));
  // The toggle has no common suffix: it is LayerOnOff in one family and the bare MultiViewOverlay
  // in the other, so both stand outside the loop.
  list.add("MultiViewOverlay", params, switchLayer(Switch::Toggle));
  list.add("SetLayer", params, bindLayer);
  list.add("SetMultiViewOverlay", params, bindLayer);
  list.add("MoveLayer", params, moveLayer);
  list.add("MoveMultiViewOverlay", params, moveLayer);
  registerFunctions("Input", list.defs);
}

}  // namespace brv
