/*
 * Runs calls whose names follow a pattern, where the bus letter, channel number or On/Off part is
 * read from the name itself. The table in registerBusPatterns ties each expression to a handler,
 * which receives the captured groups as g; the handler's group numbers therefore have to agree
 * with the brackets in its expression. Bus and master changes go through setBus and setMaster to
 * the Store, and input changes go through updateInput. Fades are passed to the switcher, and bus
 * and master plug-in switches are first offered to the function engine's hooks.
 */
#include "engine/functions/bus_patterns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"
#include "engine/catalog/input_kinds.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/mix/audio_types.h"
#include "engine/params.h"
#include "engine/switching/switcher.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/production_records.h"
#include "state/production_state.h"

namespace brv {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char holds for non-ASCII bytes on many platforms.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The first character of `value` upper-cased, or 'A' for an empty value.
char letterOf(const std::string& value) { return value.empty() ? 'A' : upper(value[0]); }

// The master is a BusState of its own, so changes written for a bus work on it unchanged.
void setMaster(const std::function<void(BusState&)>& change) {
  Store::get().update([&](ProductionState& p) { change(p.audio.master); }, true);
}

// A letter for which the state has no bus changes nothing and raises no error.
void setBus(char letter, const std::function<void(BusState&)>& change) {
  Store::get().update(
      [&](ProductionState& p) {
        if (BusState* bus = p.audio.bus(letter)) change(*bus);
      },
      true);
}

// Mute switch: "On" unmutes, "Off" mutes, anything else toggles.
void applyMute(BusState& bus, const std::string& suffix) {
  if (suffix == "On") bus.muted = false;
  else if (suffix == "Off") bus.muted = true;
  else bus.muted = !bus.muted;
}

// Offers a bus or master plug-in switch to the plug-in host, then changes
// the plug-in's enabled flag in the target's effect settings.
void pluginRule(const FunctionServices& services, const std::string& target, double number,
                const std::string& op) {
  // The number is 1-based, so 2.7 is truncated to 2 and gives index 1. NaN and huge numbers fail
  // the range test and become -1; the test comes before the cast because converting a double that
  // doesn't fit is undefined.
  const double whole = std::trunc(number) - 1;
  const long long index = whole >= -1e9 && whole <= 1e9 ? static_cast<long long>(whole) : -1;
  FunctionCall call(op == "PluginShow" ? "__PluginShow" : "__PluginToggle");
  call.set("Target", target);
  call.set("Index", std::to_string(index));
  call.set("Op", op);
  FunctionEngine& functions = services.functions;
  // A hook that takes the call has done something the Store doesn't show, so the engine is told of
  // it. The Store change below follows whether or not a hook took the call.
  if (functions.offerToHooks(call.function(), call)) functions.actedBeyondTheStore();
  Store::get().update(
      [&](ProductionState& p) {
        auto& plugins = p.audio.fx[target].plugins;
        // An index outside the list leaves the settings as they are, although the hooks have
        // already been offered the call.
        if (index < 0 || static_cast<size_t>(index) >= plugins.size()) return;
        bool& enabled = plugins[static_cast<size_t>(index)].enabled;
        // "PluginShow" matches no branch and leaves the flag alone; "PluginOnOff" reaches the last
        // branch and toggles it.
        if (op == "PluginOn") enabled = true;
        else if (op == "PluginOff") enabled = false;
        else if (op != "PluginShow") enabled = !enabled;
      },
      true);
}

void busAudio(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  // "BusBAudioOn" names its bus, while "BusXAudioOn" takes it from the first character of Value,
  // where an empty Value means bus A.
  const bool byValue = g[1] == "X";
  const char letter = byValue ? letterOf(args.value) : g[1][0];
  const std::string suffix = g[2];
  if (letter == 'M') {
    setMaster([&](BusState& bus) { applyMute(bus, suffix); });
    return;
  }
  // In the X form Value may start with any character, so the letter is checked here; "H", for
  // example, throws.
  if (kBusLetters.find(letter) == std::string_view::npos) throw ApiError("Invalid bus");
  if (suffix.rfind("Plugin", 0) != 0) {
    setBus(letter, [&](BusState& bus) { applyMute(bus, suffix); });
    return;
  }
  // With the bus in the name, the whole Value is the plug-in number. In the X form it is the
  // second part, so "B,3" is the third plug-in of bus B. A missing number means the first plug-in.
  std::string number = args.value.empty() ? "1" : args.value;
  if (byValue) {
    const auto parts = splitList(args.value);
    number = parts.size() < 2 ? "1" : parts[1];
  }
  pluginRule(services, busEffectsKey(letter), requireValueNumber(number, 1), suffix);
}

// "BusXSendToMaster" and "BusXSolo": a letter other than B to G is bus A.
char sendOrSoloBus(const std::string& value) {
  // So "c" is bus C, while an empty Value, "M" and "7" are all bus A.
  const char letter = letterOf(value);
  return letter >= 'B' && letter <= 'G' ? letter : 'A';
}

void busSendToMaster(const FunctionServices&, const CallArgs& args, const PatternGroups& g) {
  // Without "On" or "Off" in the name the flag is toggled, from the value it has inside the
  // update.
  setBus(sendOrSoloBus(args.value),
         [&](BusState& bus) { bus.sendToMaster = fn::applyOnOff(g[1], bus.sendToMaster); });
}

void busSolo(const FunctionServices&, const CallArgs& args, const PatternGroups& g) {
  setBus(sendOrSoloBus(args.value), [&](BusState& bus) { bus.solo = fn::applyOnOff(g[1], bus.solo); });
}

void busDelay(const FunctionServices&, const CallArgs& args, const PatternGroups& g) {
  // The current delay is the base for a relative Value, and the range is 0 to 2000.
  setBus(g[1][0], [&](BusState& bus) { bus.delayMs = parseRelative(args.value, bus.delayMs, 0, 2000); });
}

void busVolume(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  const char letter = g[1][0];
  // Both volume families come here: the second group is empty for a direct set and "Fade" for a
  // fade.
  if (g[2].empty()) {
    setBus(letter, [&](BusState& bus) { bus.volume = parseRelative(args.value, bus.volume, 0, 100); });
    return;
  }
  const auto parts = splitList(args.value);
  const double target = requireValueNumber(parts.empty() ? std::string() : parts[0], 0);
  const double duration = parts.size() > 1 ? requireDurationOf("Value", parts[1], 1000) : 1000;
  const BusState* bus = std::as_const(Store::get().production.audio).bus(letter);
  // The target is clamped for the comparison, so a bus at 100 asked to fade to 150 counts as
  // already there. The call then answers that nothing changed and starts no fade.
  if (bus && bus->volume == std::clamp(target, 0.0, 100.0)) {
    char volume[32];
    // "%g" writes a volume of 50 as "50", without trailing zeros.
    std::snprintf(volume, sizeof volume, "%g", bus->volume);
    services.functions.setNothingMatched(std::string("Nothing changed: Bus ") + letter +
                                         "'s volume is " + volume + " already");
    return;
  }
  services.switcher.fade(Switcher::FadeKind::Bus, std::string(1, letter), target, duration);
}

void masterAudio(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  const std::string suffix = g[1];
  if (suffix.rfind("Plugin", 0) == 0) {
    // The master has no letter to read from Value, so the whole Value is the plug-in number.
    pluginRule(services, kMasterEffectsKey, requireValueNumber(args.value, 1), suffix);
    return;
  }
  setMaster([&](BusState& bus) { applyMute(bus, suffix); });
}

void channelMixer(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  long long channel = -1;
  double volume = 100;
  // "SetVolumeChannelMixer3" with Value "50" and "SetVolumeChannelMixer" with Value "3,50" both
  // set index 2 to 50. In the second form a missing channel means channel 1 and a missing volume
  // means 100.
  if (!g[1].empty()) {
    // Digits that are 0 or too long to hold give -1, which the check below refuses.
    channel = fn::indexFromDigits(g[1]);
    volume = requireValueNumber(args.value, 100);
  } else {
    const auto parts = splitList(args.value);
    const double number =
        std::trunc(requireValueNumber(parts.empty() ? std::string("1") : parts[0], 0));
    channel = number >= -1e9 && number <= 1e9 ? static_cast<long long>(number) - 1 : -1;
    volume = requireValueNumber(parts.size() > 1 ? parts[1] : std::string("100"), 100);
  }
  // Sources carry up to 64 channels.
  if (channel < 0 || channel >= StripMeters::kChannels) throw ApiError("Invalid channel");
  InputState& input = services.functions.requireInput(args);
  const size_t index = static_cast<size_t>(channel);
  const double level = std::clamp(volume, 0.0, 100.0);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        auto& mixer = in.audio.channelMixer;
        // The list grows only as far as it is needed, and the new entries before the index start
        // at 100. Setting channel 3 to 40 on an empty list leaves 100, 100, 40.
        if (mixer.size() <= index) mixer.resize(index + 1, 100.0);
        mixer[index] = level;
      },
      true);
}

void busMixer(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  char letter = 'M';
  double volume = 100;
  if (!g[1].empty()) {
    letter = g[1][0];
    volume = requireValueNumber(args.value, 100);
  } else {
    const auto parts = splitList(args.value);
    // The test for an empty first part lets ",40" keep the default letter M.
    if (!parts.empty() && !parts[0].empty()) letter = upper(parts[0][0]);
    volume = requireValueNumber(parts.size() > 1 ? parts[1] : std::string("100"), 100);
  }
  InputState& input = services.functions.requireInput(args);
  const double level = std::clamp(volume, 0.0, 100.0);
  // The levels are keyed by a one-letter string, with "M" for the master.
  services.functions.updateInput(
      input, [&](InputState& in) { in.audio.busVolume[std::string(1, letter)] = level; }, true);
}

// The built-in input plug-in switches, when no plug-in host took the call.
void inputPlugin(const FunctionServices& services, const CallArgs& args, const PatternGroups& g) {
  InputState& input = services.functions.requireInput(args);
  const int index = fn::indexFromNumber(requireValueNumber(args.value, 1));
  const std::string op = g[1];
  // The index is tested before any update, so that a plug-in the input doesn't have is answered
  // with a message. A negative index has no usable number to quote, hence the two wordings.
  if (index < 0 || static_cast<size_t>(index) >= input.audio.plugins.size()) {
    services.functions.setNothingMatched(
        "Nothing changed: " + inputInAnswer(input) +
        (index < 0 ? std::string(" has no such audio plug-in")
                   : " has no audio plug-in " + std::to_string(index + 1)));
    return;
  }
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        // The index is tested again on the state that is written, because the first test looked at
        // the input found by the lookup.
        if (index < 0 || static_cast<size_t>(index) >= in.audio.plugins.size()) return;
        bool& enabled = in.audio.plugins[static_cast<size_t>(index)].enabled;
        // "Show" matches none of these and leaves the flag as it is.
        if (op == "On")
          enabled = true;
        else if (op == "Off")
          enabled = false;
        else if (op == "OnOff")
          enabled = !enabled;
      },
      true);
}

}  // namespace

void registerBusPatterns() {
  const std::string owner = "audio";
  // The empty brackets in the first volume row give busVolume a second group to read, as the
  // "Fade" row does.
  registerFunctionPatterns({
      {"Bus([A-G]|X)Audio(On|Off|PluginOn|PluginOff|PluginOnOff|PluginShow)?", owner, false,
       withServices(busAudio), true},
      {"BusXSendToMaster(On|Off)?", owner, false, withServices(busSendToMaster), true},
      {"BusXSolo(On|Off)?", owner, false, withServices(busSolo), true},
      {"SetBus([A-G])Delay", owner, false, withServices(busDelay), true},
      {"SetBus([A-G])Volume()", owner, false, withServices(busVolume), true},
      // A fade moves the volume over time, in the switcher.
      {"SetBus([A-G])Volume(Fade)", owner, false, withServices(busVolume)},
      {"MasterAudio(On|Off|PluginOn|PluginOff|PluginOnOff|PluginShow)?", owner, false,
       withServices(masterAudio), true},
      {"SetVolumeChannelMixer(\\d+)?", owner, false, withServices(channelMixer), true},
      {"SetVolumeBusMixer([A-GM])?", owner, false, withServices(busMixer), true},
      {"AudioPlugin(On|Off|OnOff|Show)", owner, true, withServices(inputPlugin)},
  });
}

}  // namespace brv
