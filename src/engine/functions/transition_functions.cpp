// The transition buttons, stingers, overlay channel functions, direct cut,
// fade to black, Quick Play and the fader.
#include "engine/functions/transition_functions.h"

#include <optional>
#include <string>
#include <vector>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/params.h"

namespace brv {

namespace {

constexpr int kTransitionSlots = 4;

std::optional<std::string> optionalInput(const CallArgs& args) {
  if (args.input) return args.input->key;
  return std::nullopt;
}

// Changes transition button `slot` (0 to 3), keeping at least four buttons.
void updateSlot(std::size_t slot, const std::function<void(TransitionSlot&)>& change) {
  Store::get().update(
      [&](ProductionState& p) {
        if (p.transitions.size() < kTransitionSlots) p.transitions.resize(kTransitionSlots);
        change(p.transitions[slot]);
      },
      true);
}

void updateOverlaySettings(std::size_t index, const std::function<void(OverlaySettings&)>& change) {
  Store::get().update(
      [&](ProductionState& p) {
        if (index < p.overlaySettings.size()) change(p.overlaySettings[index]);
      },
      true);
}

// The overlay toggle: the call's input, else the main Preview; without
// either the channel goes out.
void overlayToggle(Engine& engine, const CallArgs& args, int channel) {
  std::optional<std::string> key = optionalInput(args);
  if (!key) {
    const auto& preview = Store::get().production.preview;
    if (preview && Store::get().input(*preview)) key = *preview;
  }
  if (key)
    engine.switcher().overlays().toggle(channel, *key);
  else
    engine.switcher().overlays().out(channel);
}

void overlayZoom(int channel) {
  updateOverlaySettings(static_cast<std::size_t>(channel), [](OverlaySettings& s) {
    s.type = s.type == "PictureInPicture" ? "Fullscreen" : "PictureInPicture";
  });
}

}  // namespace

void registerTransitionFunctions() {
  std::vector<FunctionDef> transitions;
  std::vector<FunctionDef> overlays;
  auto add = [](std::vector<FunctionDef>& to, const std::string& name,
                std::vector<std::string> parameters, FunctionHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = "switching";
    def.handler = std::move(handler);
    to.push_back(std::move(def));
  };

  for (int n = 1; n <= kTransitionSlots; ++n) {
    const auto slot = static_cast<std::size_t>(n - 1);
    const std::string number = std::to_string(n);
    add(transitions, "Transition" + number, {"Input", "Mix"},
        [slot](Engine& engine, const CallArgs& args) {
          const auto& slots = Store::get().production.transitions;
          const TransitionSlot chosen = slot < slots.size() ? slots[slot] : TransitionSlot{};
          engine.switcher().transition(args.mixContext, chosen.effect, chosen.duration,
                                       optionalInput(args));
        });
    add(transitions, "SetTransitionEffect" + number, {"Value"},
        [slot](Engine&, const CallArgs& args) {
          updateSlot(slot, [&](TransitionSlot& s) { s.effect = args.value; });
        });
    add(transitions, "SetTransitionDuration" + number, {"Value"},
        [slot](Engine&, const CallArgs& args) {
          updateSlot(slot, [&](TransitionSlot& s) { s.duration = parseNumber(args.value, 500); });
        });
  }
  for (int n = 1; n <= 8; ++n) {
    const std::string number = std::to_string(n);
    add(transitions, "Stinger" + number, {"Input", "Mix"},
        [number](Engine& engine, const CallArgs& args) {
          engine.switcher().transition(args.mixContext, "Stinger" + number, 0, optionalInput(args));
        });
    add(transitions, "SetStingerGTInput" + number, {"Input"},
        [n](Engine& engine, const CallArgs& args) {
          const std::string key = engine.functions().requireInput(args).key;
          updateOverlaySettings(static_cast<std::size_t>(n + 7),
                                [&](OverlaySettings& s) { s.stingerInput = key; });
        });
  }
  add(transitions, "CutDirect", {"Input", "Mix"}, [](Engine& engine, const CallArgs& args) {
    const std::string key = engine.functions().requireInput(args).key;
    engine.switcher().cut(args.mixContext, key);
  });
  add(transitions, "FadeToBlack", {},
      [](Engine& engine, const CallArgs&) { engine.switcher().fadeToBlack(); });
  add(transitions, "QuickPlay", {"Input"}, [](Engine& engine, const CallArgs& args) {
    const std::string key = engine.functions().requireInput(args).key;
    engine.switcher().quickPlay(key);
  });
  add(transitions, "SetFader", {"Value", "Mix"}, [](Engine& engine, const CallArgs& args) {
    engine.switcher().setTbar(args.mixContext, parseNumber(args.value, 0) / 255);
  });

  for (int n = 1; n <= 8; ++n) {
    const int channel = n - 1;
    const std::string base = "OverlayInput" + std::to_string(n);
    add(overlays, base, {"Input"}, [channel](Engine& engine, const CallArgs& args) {
      overlayToggle(engine, args, channel);
    });
    add(overlays, base + "In", {"Input"}, [channel](Engine& engine, const CallArgs& args) {
      const std::string key = engine.functions().requireInput(args).key;
      engine.switcher().overlays().in(channel, key);
    });
    add(overlays, base + "Out", {}, [channel](Engine& engine, const CallArgs&) {
      engine.switcher().overlays().out(channel);
    });
    add(overlays, base + "Off", {}, [channel](Engine& engine, const CallArgs&) {
      engine.switcher().overlays().off(channel);
    });
    add(overlays, base + "Last", {}, [channel](Engine& engine, const CallArgs&) {
      engine.switcher().overlays().last(channel);
    });
    add(overlays, base + "Zoom", {}, [channel](Engine&, const CallArgs&) { overlayZoom(channel); });
    add(overlays, "Preview" + base, {"Input"}, [channel](Engine& engine, const CallArgs& args) {
      const std::string key = engine.functions().requireInput(args).key;
      engine.switcher().overlays().preview(channel, key);
    });
  }
  add(overlays, "OverlayInputAllOff", {},
      [](Engine& engine, const CallArgs&) { engine.switcher().overlays().allOff(); });

  registerFunctions("Transition", transitions);
  registerFunctions("Overlay", overlays);
}

}  // namespace brv
