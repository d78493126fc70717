// The transition buttons, stingers, overlay channel functions, direct cut,
// fade to black, Quick Play and the fader.
#include "engine/functions/transition_functions.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/functions/switch_answers.h"
#include "engine/params.h"
#include "engine/switching/switcher.h"
#include "state/api_error.h"
#include "state/ascii.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

// Sets both how many buttons are registered and the least length updateSlot gives the list, so its
// unchecked index stays in range.
constexpr int kTransitionSlots = 4;

std::string joinedEffects() {
  std::string text;
  for (const std::string& effect : kTransitionEffects.list())
    text += (text.empty() ? "" : ", ") + effect;
  return text;
}

std::optional<std::string> optionalInput(const CallArgs& args) {
  if (args.input) return args.input->key;
  return std::nullopt;
}

// The effect a transition button is given, in the catalog's spelling:
// one of the transition effects or Stinger1 to Stinger8 in any letter
// case, or empty. Anything else would run as no effect at all, and is
// refused where it is set.
std::string transitionEffectOf(const std::string& value) {
  // Blanks around the name are ignored, but the refusal below quotes the value as it was sent.
  const std::string name = trimBlanksAndTabs(value);
  if (name.empty()) return {};
  // Returning the list's own spelling matters because the button handlers compare effect names
  // with case.
  for (const std::string& effect : kTransitionEffects.list())
    if (asciiLower(effect) == asciiLower(name)) return effect;
  const std::string lower = asciiLower(name);
  // Eight characters are "stinger" and one digit, so "STINGER3" becomes "Stinger3" while
  // "stinger10" and "stinger9" are refused. The capital S is needed: Transition1 to Transition4
  // recognise a stinger by that exact prefix.
  if (lower.size() == 8 && lower.starts_with("stinger") && lower[7] >= '1' && lower[7] <= '8')
    return "Stinger" + lower.substr(7);
  throw ApiError("Not a transition effect: " + value + " (" + joinedEffects() +
                 ", Stinger1 to Stinger8)");
}

// Changes transition button `slot` (0 to 3), keeping at least four buttons.
void updateSlot(std::size_t slot, const std::function<void(TransitionSlot&)>& change) {
  Store::get().update(
      [&](ProductionState& p) {
        // The list may be shorter than the button asked for, so it grows before it is indexed; a
        // longer list is left alone.
        if (p.transitions.size() < kTransitionSlots) p.transitions.resize(kTransitionSlots);
        change(p.transitions[slot]);
      },
      true);
}

void updateOverlaySettings(std::size_t index, const std::function<void(OverlaySettings&)>& change) {
  Store::get().update(
      [&](ProductionState& p) {
        // An index past the end skips the change and does not grow the list, though the store
        // update still runs.
        if (index < p.overlaySettings.size()) change(p.overlaySettings[index]);
      },
      true);
}

// The overlay toggle: the call's input, else the main Preview; without
// either the channel goes out.
void overlayToggle(const FunctionServices& services, const CallArgs& args, int channel) {
  // An input named in the call wins over the Preview. The Preview's key is used only if the store
  // still has that input, so a key left from a removed input counts as no Preview and leads to
  // out().
  std::optional<std::string> key = optionalInput(args);
  if (!key) {
    const auto& preview = Store::get().production.preview;
    if (preview && std::as_const(Store::get()).input(*preview)) key = *preview;
  }
  if (key)
    services.switcher.overlays().toggle(channel, *key);
  else
    services.switcher.overlays().out(channel);
}

// Whether the channels show no input: taking them out then changes
// nothing, and the caller is told so.
bool showsNothing(const FunctionServices& services, std::initializer_list<int> channels) {
  // A channel beyond the list, without an input or in phase "off" counts as empty. One channel
  // that shows something is enough to return false, and then no answer is set. A true result has
  // already given the caller its answer, so the handlers only skip their switcher call.
  const auto& overlays = services.store.production.overlays;
  for (const int channel : channels) {
    const auto index = static_cast<std::size_t>(channel);
    if (index < overlays.size() && overlays[index].input && overlays[index].phase != "off")
      return false;
  }
  services.functions.setNothingMatched(
      channels.size() == 1
          ? "Nothing changed: Overlay " + std::to_string(*channels.begin() + 1) + " shows no input"
          : std::string("Nothing changed: no overlay shows an input"));
  return true;
}

// Whatever is not "PictureInPicture" becomes it, so from any third type the first call gives
// "PictureInPicture" and the second "Fullscreen", never the type it began with.
void overlayZoom(int channel) {
  updateOverlaySettings(static_cast<std::size_t>(channel), [](OverlaySettings& s) {
    s.type = s.type == "PictureInPicture" ? "Fullscreen" : "PictureInPicture";
  });
}

}  // namespace

// Builds two lists, one for each catalog category, and registers them at the end. The add helper
// appends, so the lines that set valueCheck or storeOnly through back() must directly follow the
// add they belong to; an add placed between them would mark the wrong function.
void registerTransitionFunctions() {
  std::vector<FunctionDef> transitions;
  std::vector<FunctionDef> overlays;
  auto add = [](std::vector<FunctionDef>& to, const std::string& name,
                std::vector<std::string> parameters, fn::ServicesHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = "switching";
    def.handler = withServices(std::move(handler));
    to.push_back(std::move(def));
  };

  for (int n = 1; n <= kTransitionSlots; ++n) {
    // Handlers run long after this loop has ended, so they capture the slot by value;
    // "Transition1" holds slot 0.
    const auto slot = static_cast<std::size_t>(n - 1);
    const std::string number = std::to_string(n);
    add(transitions, "Transition" + number, {"Input", "Mix"},
        [slot](const FunctionServices& services, const CallArgs& args) {
          const auto& slots = Store::get().production.transitions;
          // A copy, so effect and duration stay the same through the check and the switch. A
          // button the list does not reach yet runs with a default slot.
          const TransitionSlot chosen = slot < slots.size() ? slots[slot] : TransitionSlot{};
          if (switchActs(services, args.mixContext, optionalInput(args),
                         chosen.effect.rfind("Stinger", 0) == 0))
            services.switcher.transition(args.mixContext, chosen.effect, chosen.duration,
                                         optionalInput(args));
        });
    add(transitions, "SetTransitionEffect" + number, {"Value"},
        [slot](const FunctionServices&, const CallArgs& args) {
          // Read before updateSlot, so a name that is refused throws while the button still has
          // its old effect.
          const std::string effect = transitionEffectOf(args.value);
          updateSlot(slot, [&](TransitionSlot& s) { s.effect = effect; });
        });
    // Only the throw counts here; the result is dropped. Using the handler's own reader keeps the
    // check and the call in agreement on what is accepted.
    transitions.back().valueCheck = [](const std::string& value) { transitionEffectOf(value); };
    transitions.back().storeOnly = true;
    add(transitions, "SetTransitionDuration" + number, {"Value"},
        [slot](const FunctionServices&, const CallArgs& args) {
          // The arguments match those of the valueCheck below; change both together, or a value
          // could pass one and fail the other.
          const double duration = requireDurationOf("Value", args.value, 500);
          updateSlot(slot, [&](TransitionSlot& s) { s.duration = duration; });
        });
    transitions.back().valueCheck = [](const std::string& value) {
      requireDurationOf("Value", value, 500);
    };
    transitions.back().storeOnly = true;
  }
  for (int n = 1; n <= 8; ++n) {
    const std::string number = std::to_string(n);
    add(transitions, "Stinger" + number, {"Input", "Mix"},
        [number](const FunctionServices& services, const CallArgs& args) {
          // The stinger flag is fixed to true here, while the transition buttons must work it out
          // from their chosen effect.
          if (switchActs(services, args.mixContext, optionalInput(args), true))
            services.switcher.transition(args.mixContext, "Stinger" + number, 0,
                                         optionalInput(args));
        });
    add(transitions, "SetStingerGTInput" + number, {"Input"},
        [n](const FunctionServices& services, const CallArgs& args) {
          const std::string key = services.functions.requireInput(args).key;
          // Stinger settings share the list with the overlay channels and lie behind them:
          // channels use indexes 0 to 7, Stinger1 uses 8 and Stinger8 uses 15. If the list is
          // shorter than that, nothing is stored.
          updateOverlaySettings(static_cast<std::size_t>(n + 7),
                                [&](OverlaySettings& s) { s.stingerInput = key; });
        });
    transitions.back().storeOnly = true;
  }
  add(transitions, "CutDirect", {"Input", "Mix"},
      [](const FunctionServices& services, const CallArgs& args) {
        // Asks for the call's input and has no Preview fallback, unlike the transition buttons,
        // which pass an empty input on.
        const std::string key = services.functions.requireInput(args).key;
        if (switchActs(services, args.mixContext, key)) services.switcher.cut(args.mixContext, key);
      });
  add(transitions, "FadeToBlack", {},
      [](const FunctionServices& services, const CallArgs&) { services.switcher.fadeToBlack(); });
  add(transitions, "QuickPlay", {"Input"},
      [](const FunctionServices& services, const CallArgs& args) {
        const std::string key = services.functions.requireInput(args).key;
        services.switcher.quickPlay(key);
      });
  // Value runs from 0 to 255 and is scaled to 0 to 1, so 51 gives 0.2 and 255 gives 1. The
  // outcomes are told apart for the caller: a spent fader or a missing Preview fails the call,
  // while an unchanged fader succeeds with an explanation.
  add(transitions, "SetFader", {"Value", "Mix"},
      [](const FunctionServices& services, const CallArgs& args) {
        // Each surface's callers move a fader of their own: a controller's
        // pull takes even when the operator's T-bar has just spent its own.
        const std::string fader = "call:" + std::string(services.functions.origin().name());
        // A position that does not read is refused before the fader moves:
        // taken as 0, it would end a run the caller's fader drives.
        switch (services.switcher.setTbar(args.mixContext, requireValueNumber(args.value, 0) / 255,
                                          fader)) {
          case Switcher::FaderMove::Driven:
            return;
          case Switcher::FaderMove::Spent:
            throw ApiError(
                "The fader completed a transition at its end: bring it back to 0 before the "
                "next one");
          case Switcher::FaderMove::NoPreview:
            throw ApiError("No Preview input for the fader to take");
          case Switcher::FaderMove::Unchanged:
            services.functions.setNothingMatched(
                "Nothing changed: the fader is at 0 and no transition runs");
            return;
        }
      });

  for (int n = 1; n <= 8; ++n) {
    // Names count from 1 but channels from 0, so OverlayInput3 works on channel 2; showsNothing
    // adds the 1 back for its answer.
    const int channel = n - 1;
    const std::string base = "OverlayInput" + std::to_string(n);
    add(overlays, base, {"Input"},
        [channel](const FunctionServices& services, const CallArgs& args) {
          overlayToggle(services, args, channel);
        });
    add(overlays, base + "In", {"Input"},
        [channel](const FunctionServices& services, const CallArgs& args) {
          // Unlike the plain toggle, In does not fall back to the Preview when the call names no
          // input.
          const std::string key = services.functions.requireInput(args).key;
          services.switcher.overlays().in(channel, key);
        });
    add(overlays, base + "Out", {}, [channel](const FunctionServices& services, const CallArgs&) {
      if (!showsNothing(services, {channel})) services.switcher.overlays().out(channel);
    });
    add(overlays, base + "Off", {}, [channel](const FunctionServices& services, const CallArgs&) {
      if (!showsNothing(services, {channel})) services.switcher.overlays().off(channel);
    });
    add(overlays, base + "Last", {}, [channel](const FunctionServices& services, const CallArgs&) {
      services.switcher.overlays().last(channel);
    });
    add(overlays, base + "Zoom", {},
        [channel](const FunctionServices&, const CallArgs&) { overlayZoom(channel); });
    // Zoom writes only overlay settings in the store; the other overlay functions act through the
    // switcher and are not marked.
    overlays.back().storeOnly = true;
    add(overlays, "Preview" + base, {"Input"},
        [channel](const FunctionServices& services, const CallArgs& args) {
          const std::string key = services.functions.requireInput(args).key;
          services.switcher.overlays().preview(channel, key);
        });
  }
  add(overlays, "OverlayInputAllOff", {}, [](const FunctionServices& services, const CallArgs&) {
    // Lists all eight channels, so a single one on air is enough for allOff() to run.
    if (!showsNothing(services, {0, 1, 2, 3, 4, 5, 6, 7})) services.switcher.overlays().allOff();
  });

  registerFunctions("Transition", transitions);
  registerFunctions("Overlay", overlays);
}

}  // namespace brv
