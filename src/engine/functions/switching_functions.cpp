// The switching functions: choosing the Preview, cutting an input to the
// program, stepping the Preview through the list, each input's GO action and
// the input category shown.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/functions/switch_answers.h"
#include "engine/functions/switching_functions.h"
#include "engine/params.h"
#include "engine/switching/switcher.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

// Steps the Preview of the call's mix context through the whole input list,
// wrapping at both ends.
void stepPreview(const FunctionServices& services, const CallArgs& args, bool next) {
  const auto& inputs = Store::get().production.inputs;
  if (inputs.empty()) return;
  std::int64_t n = 0;
  if (const auto preview = services.switcher.previewAndActive(args.mixContext).first)
    if (const InputState* in = std::as_const(Store::get()).input(*preview)) n = in->number;
  const auto count = static_cast<std::int64_t>(inputs.size());
  const std::int64_t i = next ? n : n + count - 2;
  std::int64_t position = i % count;
  // An input number that is not a list position (0 or below) must still pick
  // an input of the list.
  if (position < 0) position += count;
  services.switcher.previewInput(inputs[static_cast<size_t>(position)].key, args.mixContext);
}

// Runs the first enabled shortcut named by `name` (its id, title or key).
void runShortcut(const FunctionServices& services, const std::string& name) {
  const auto& shortcuts = Store::get().settings.shortcuts;
  const auto it = std::find_if(shortcuts.begin(), shortcuts.end(), [&](const Shortcut& s) {
    return !s.disabled && (s.id == name || s.title == name || s.key == name);
  });
  if (it == shortcuts.end()) return;
  FunctionCall call = makeCall(it->fn, it->input, it->value);
  if (it->duration > 0) {
    const double whole = std::trunc(std::min(it->duration, 9.0e15));
    call.set("Duration", std::to_string(static_cast<std::int64_t>(whole)));
  }
  services.functions.execute(call);
}

void go(const FunctionServices& services, const CallArgs& args) {
  const InputState& target = services.functions.requireInput(args);
  const std::string key = target.key;
  const std::string& action = target.goAction;
  if (action == "Preview") {
    services.switcher.previewInput(key, kMainMix);
  } else if (action == "Cut") {
    if (switchActs(services, kMainMix, key)) services.switcher.cut(kMainMix, key);
  } else if (action == "QuickPlay") {
    services.switcher.quickPlay(key);
  } else if (action.size() == 11 && action.compare(0, 10, "Transition") == 0) {
    // Only the four transition buttons exist; other digits name none.
    const char digit = action[10];
    const auto& slots = Store::get().production.transitions;
    if (digit < '1' || digit > '4') return;
    const size_t slot = static_cast<size_t>(digit - '1');
    if (slot >= slots.size()) return;
    const TransitionSlot chosen = slots[slot];
    if (switchActs(services, kMainMix, key, chosen.effect.rfind("Stinger", 0) == 0))
      services.switcher.transition(kMainMix, chosen.effect, chosen.duration, key);
  } else if (action == "Shortcut" && target.goShortcut) {
    const std::string name = *target.goShortcut;
    runShortcut(services, name);
  }
}

void selectCategory(const FunctionServices&, const CallArgs& args) {
  const double v = std::clamp(std::trunc(requireValueNumber(args.value, 0)), 0.0, 6.0);
  Store::get().update([&](ProductionState& p) { p.ui.categoryFilter = static_cast<int>(v); },
                      false);
}

// Cut, or a timed transition of the effect, to the input (else the Preview).
void transitionEffect(const FunctionServices& services, const CallArgs& args) {
  std::optional<std::string> input;
  if (args.input) input = args.input->key;
  // A Duration that does not read is refused before anything switches.
  const bool cut = args.name == "Cut";
  const double duration = cut ? 0 : requireDurationOf("Duration", args.call.get("Duration"), 500);
  if (!switchActs(services, args.mixContext, input)) return;
  if (cut)
    services.switcher.cut(args.mixContext, input);
  else
    services.switcher.transition(args.mixContext, args.name, duration, input);
}

}  // namespace

void registerSwitchingFunctions() {
  const std::string owner = "switching";
  std::vector<FunctionDef> defs;
  auto add = [&](const std::string& name, std::vector<std::string> parameters,
                 fn::ServicesHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = owner;
    // Transitions and GO run through the switcher and the shortcuts, which
    // hold what the store does not (transitions waiting their turn).
    def.storeOnly = name != "GO" && std::find(kTransitionEffects.begin(), kTransitionEffects.end(),
                                              name) == kTransitionEffects.end();
    def.handler = withServices(std::move(handler));
    defs.push_back(std::move(def));
  };
  for (const std::string& effect : kTransitionEffects)
    add(effect, {"Input", "Mix", "Duration"}, transitionEffect);
  add("PreviewInput", {"Input", "Mix"}, [](const FunctionServices& services, const CallArgs& args) {
    services.switcher.previewInput(services.functions.requireInput(args).key, args.mixContext);
  });
  add("ActiveInput", {"Input", "Mix"}, [](const FunctionServices& services, const CallArgs& args) {
    const std::string key = services.functions.requireInput(args).key;
    if (switchActs(services, args.mixContext, key)) services.switcher.cut(args.mixContext, key);
  });
  add("PreviewInputNext", {"Mix"}, [](const FunctionServices& services, const CallArgs& args) {
    stepPreview(services, args, true);
  });
  add("PreviewInputPrevious", {"Mix"}, [](const FunctionServices& services, const CallArgs& args) {
    stepPreview(services, args, false);
  });
  add("GO", {"Input"}, go);
  add("SelectCategory", {"Value"}, selectCategory);
  registerFunctions("Transition", defs);
}

}  // namespace brv
