/*
 * Turns named function calls into layout changes. A handler resolves or creates the target input,
 * parses the texts of the call and hands over to applyLayout or swapLayersAnimated, which change
 * the store; setLayerAnimated writes the layer itself when there is nothing to swap with. Bad
 * arguments are refused with an ApiError. Layout names are looked up in a catalogue rebuilt on
 * each call from the saved gap and margin, and stepping relies on the name that applyLayout
 * recorded in the preset blob "layouts".
 */
#include "workspace/layouts/layout_functions.h"

#include <algorithm>
#include <cmath>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "workspace/layouts/call_text.h"
#include "workspace/layouts/morph.h"

namespace brv::workspace {
namespace {

// The call's "Duration", else the default; refused when it is negative, not
// finite or longer than a morph may run.
double durationOf(const CallArgs& args, double fallback) {
  const std::string text = args.call.param("Duration");
  const std::optional<double> value = leadingNumber(text);
  // Only a blank text takes the default; a text such as "fast" has no leading number either, but
  // falls through to the refusal.
  if (!value && trimmed(text).empty()) return fallback;
  if (!value || !std::isfinite(*value) || *value < 0 || *value > kMaxMorphMs)
    throw ApiError("Duration must be a number of milliseconds from 0 to 5000");
  return *value;
}

// A part of the Value that must be a number: refused, quoted, when it does
// not begin with one.
double numberPart(const std::string& part) {
  const std::optional<double> value = leadingNumber(part);
  if (!value) throw ApiError("Value is not a number: " + part);
  return *value;
}

// A time in the Value's third part: at least 1 ms, at most a morph's length;
// a blank part is the default half second.
double partDuration(const std::string& part) {
  if (trimmed(part).empty()) return 500;
  // Zero and negative times are raised instead of refused: "-20" gives 1 ms. This differs from
  // durationOf, which refuses negative values and lets 0 through.
  const double ms = std::max(numberPart(part), 1.0);
  if (!std::isfinite(ms) || ms > kMaxMorphMs)
    throw ApiError("Duration must be a number of milliseconds from 0 to 5000");
  return ms;
}

// Reads the first two parts as 1-based layer numbers and returns them 0-based: "2,1" gives {1, 0}.
// Further parts are ignored here, since swapLayerAnimated reads a third one itself. Whether the
// layers exist is checked later by swapLayersAnimated.
std::pair<int, int> layerPair(const std::string& value) {
  const std::vector<std::string> parts = commaParts(value);
  if (parts.size() < 2) throw ApiError("Value must be two layer numbers, e.g. 1,2");
  // Called only for the refusal; the value itself comes from leadingInteger below.
  numberPart(parts[0]);
  numberPart(parts[1]);
  return {leadingInteger(parts[0]) - 1, leadingInteger(parts[1]) - 1};
}

// The keys in layer order, with disabled layers counted too, so a layer hidden by an earlier
// layout gets a box again when the next one has room.
std::vector<std::string> arrangedInputs(const InputState& target) {
  std::vector<std::string> inputs = layerInputs(target);
  if (inputs.empty()) throw ApiError("The input has no layers to arrange");
  return inputs;
}

// Without a Duration the change is immediate. The layout pointer points into the local catalogue,
// which therefore has to live until applyLayout returns.
void layoutApply(Engine& engine, const CallArgs& args) {
  const std::string key = engine.functions().requireInput(args).key;
  const double duration = durationOf(args, 0);
  const LayoutOptions options = savedOptions();
  const std::vector<LayoutDef> catalogue = layoutCatalog(options);
  const LayoutDef* layout = findLayout(catalogue, args.value);
  if (!layout) throw ApiError("Unknown layout: " + args.value);
  const std::vector<std::string> inputs = arrangedInputs(*std::as_const(Store::get()).input(key));
  applyLayout(engine, key, *layout, inputs, options, duration);
}

// Steps through the layouts that suit the number of layers, forwards for step 1 and backwards for
// -1. Layouts with exactly as many boxes as layers are preferred; larger ones are considered only
// when no exact match exists, and would leave boxes empty.
void layoutStep(Engine& engine, const CallArgs& args, int step) {
  const std::string key = engine.functions().requireInput(args).key;
  const double duration = durationOf(args, 600);
  const std::vector<std::string> inputs = arrangedInputs(*std::as_const(Store::get()).input(key));
  const std::size_t n = inputs.size();
  const LayoutOptions options = savedOptions();
  const std::vector<LayoutDef> catalogue = layoutCatalog(options);
  std::vector<const LayoutDef*> candidates;
  for (const LayoutDef& def : catalogue)
    if (def.boxes.size() == n) candidates.push_back(&def);
  if (candidates.empty())
    for (const LayoutDef& def : catalogue)
      if (def.boxes.size() >= n) candidates.push_back(&def);
  if (candidates.empty()) throw ApiError("No layout has room for all layers");
  const std::string current = currentLayoutName(key);
  const int m = static_cast<int>(candidates.size());
  // Used when the recorded layout is not among the candidates, for example after a layer was
  // added: forwards begins at the first one, backwards at the last.
  int chosen = step > 0 ? 0 : m - 1;
  // Adding m before the second remainder keeps the index positive, because % of a negative number
  // is negative or zero in C++. With m = 4, stepping back from 0 gives (-1 + 4) % 4 = 3, and
  // stepping on from 3 gives 0.
  for (int u = 0; u < m; ++u)
    if (candidates[u]->name == current) chosen = ((u + step) % m + m) % m;
  applyLayout(engine, key, *candidates[chosen], inputs, options, duration);
}

void layoutSwap(Engine& engine, const CallArgs& args) {
  const auto [a, b] = layerPair(args.value);
  const std::string key = engine.functions().requireInput(args).key;
  swapLayersAnimated(engine, key, a, b, durationOf(args, 500), false);
}

// Like layoutSwap, but the time is the optional third part of the Value, as in "1,2,800"; a
// Duration parameter is not read.
void swapLayerAnimated(Engine& engine, const CallArgs& args) {
  const auto [a, b] = layerPair(args.value);
  const std::string key = engine.functions().requireInput(args).key;
  const std::vector<std::string> parts = commaParts(args.value);
  const double ms = parts.size() >= 3 ? partDuration(parts[2]) : 500;
  swapLayersAnimated(engine, key, a, b, ms, false);
}

// Puts an input into a layer. If another enabled layer already shows that input and the target
// layer shows something too, the two glide into each other's places; otherwise the layer simply
// gets the input at once and the milliseconds, though still checked, have no effect.
void setLayerAnimated(Engine& engine, const CallArgs& args) {
  const std::string key = engine.functions().requireInput(args).key;
  const std::vector<std::string> parts = commaParts(args.value);
  if (parts.size() < 2) throw ApiError("Value must be Index,Input[,Milliseconds]");
  numberPart(parts[0]);
  const int n = leadingInteger(parts[0]);
  const InputState* source = engine.resolve(trimmed(parts[1]), false);
  if (!source) throw ApiError("Input not found: " + parts[1]);
  const std::string sourceKey = source->key;
  const double ms = parts.size() >= 3 ? partDuration(parts[2]) : 500;
  const InputState& target = *std::as_const(Store::get()).input(key);
  if (n < 1 || n > static_cast<int>(target.layers.size())) throw ApiError("Invalid layer number");
  const int h = n - 1;
  int u = -1;
  // Searches from the highest index down, so when several other layers show the input, the last of
  // them is the one swapped.
  for (int i = static_cast<int>(target.layers.size()) - 1; i >= 0; --i) {
    const LayerState& layer = target.layers[i];
    if (i != h && layer.enabled && layer.input == sourceKey) {
      u = i;
      break;
    }
  }
  const LayerState& here = target.layers[h];
  if (u >= 0 && here.enabled && here.input) {
    // The records must change places at the end (true), so that layer number n really holds the
    // requested input afterwards and not just its picture position.
    swapLayersAnimated(engine, key, h, u, ms, true);
    return;
  }
  Store::get().updateInput(
      key,
      [h, &sourceKey](InputState& in) {
        if (h >= static_cast<int>(in.layers.size())) return;
        in.layers[h].input = sourceKey;
        in.layers[h].enabled = true;
      },
      true);
}

// Splits the Value at the first bar: "Grid 2x2|1,3" creates an input with that layout showing
// inputs 1 and 3 in the first two boxes. Without a bar the new input gets no pictures, but the
// layout is still recorded for it.
void layoutCreate(Engine& engine, const CallArgs& args) {
  const std::string& value = args.value;
  const std::size_t bar = value.find('|');
  const std::string name = bar == std::string::npos ? value : value.substr(0, bar);
  const LayoutOptions options = savedOptions();
  const std::vector<LayoutDef> catalogue = layoutCatalog(options);
  const LayoutDef* layout = findLayout(catalogue, name);
  if (!layout) throw ApiError("Unknown layout: " + value);
  std::vector<std::string> keys;
  if (bar != std::string::npos) {
    for (const std::string& part : commaParts(value.substr(bar + 1))) {
      const std::string reference = trimmed(part);
      const InputState* in = reference.empty() ? nullptr : engine.resolve(reference, false);
      // A blank or unknown reference refuses the whole call. This happens before the input is
      // added, so a mistyped list leaves no new input behind.
      if (!in) throw ApiError("Input not found: " + part);
      keys.push_back(in->key);
    }
  }
  InputSource source;
  source.colour = "#202830";
  source.colourMode = "Colour";
  const LayoutDef chosen = *layout;
  InputState* created = engine.inputList().add("Colour", source, chosen.name);
  if (!created) throw ApiError("Unable to create the input");
  applyLayout(engine, created->key, chosen, keys, options, 0);
}

FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "workspace_layouts";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// Reads {"inputs": {key: name}}, the shape applyLayout writes. Each level is checked for its type,
// so a missing or malformed blob yields an empty name, and layoutStep then starts at an end of its
// candidates.
std::string currentLayoutName(const std::string& inputKey) {
  const nlohmann::json blob = presetExt("layouts");
  if (!blob.is_object()) return {};
  const auto inputs = blob.find("inputs");
  if (inputs == blob.end() || !inputs->is_object()) return {};
  const auto name = inputs->find(inputKey);
  return name != inputs->end() && name->is_string() ? name->get<std::string>() : std::string();
}

// Next and previous share layoutStep and differ only in the sign of the step. The last two entries
// list no Duration because they take their time from the Value.
std::vector<FunctionDef> layoutFunctions() {
  return {
      def("LayoutApply",
          "Arrange the layers of the Input (default: Preview) with a Multi-Box layout. Value = "
          "layout name (e.g. Grid 2x2, Side by Side, PiP Bottom Right, 1 + 3 Bottom), Duration = "
          "morph time in ms.",
          {"Input", "Value", "Duration"}, &layoutApply),
      def("LayoutNext",
          "Switch the Input's layers to the next Multi-Box layout with room for all of them "
          "(animated, Duration in ms, default 600).",
          {"Input", "Duration"}, [](Engine& e, const CallArgs& a) { layoutStep(e, a, 1); }),
      def("LayoutPrevious",
          "Switch the Input's layers to the previous Multi-Box layout (animated, Duration in ms, "
          "default 600).",
          {"Input", "Duration"}, [](Engine& e, const CallArgs& a) { layoutStep(e, a, -1); }),
      def("LayoutSwap",
          "Swap the places of two layers of the Input with an animation. Value = layer numbers "
          "\"1,2\", Duration in ms (default 500).",
          {"Input", "Value", "Duration"}, &layoutSwap),
      def("LayoutCreate",
          "Create a new input showing other inputs with a Multi-Box layout. Value = \"layout "
          "name|input,input,...\" (inputs by number, name or key).",
          {"Value"}, &layoutCreate),
      def("SetLayerAnimated", "", {"Input", "Value"}, &setLayerAnimated),
      def("SwapLayerAnimated", "", {"Input", "Value"}, &swapLayerAnimated),
  };
}

}  // namespace brv::workspace
