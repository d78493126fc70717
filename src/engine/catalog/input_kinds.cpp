/*
 * Looks up, by function name, a check that tells whether an input can be acted on. The table is
 * built on the first look-up and only read afterwards; names that need the same thing share one
 * check. A check tests the input's type capabilities or its optional state, and answers with an
 * empty string or with the input's label and what it lacks.
 */
#include "engine/catalog/input_kinds.h"

#include <map>

#include "state/input_state.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

// An input with a list counts as playing even when its type has none of the three capabilities.
bool plays(const InputState& in) {
  const SourceCaps caps = inputTypeCaps(in.type);
  return caps.has(SourceCap::Playable) || caps.has(SourceCap::Items) || caps.has(SourceCap::Live) ||
         in.list.has_value();
}

bool hasItems(const InputState& in) {
  return inputTypeHas(in.type, SourceCap::Items) || in.list.has_value();
}

// The returned closure keeps both pointers, so `lacks` must outlive it, as a string literal does.
// A lambda passed as `acts` must capture nothing, or it would not convert to a plain function
// pointer.
InputKindCheck needs(bool (*acts)(const InputState&), const char* lacks) {
  return [acts, lacks](const InputState& in) {
    return acts(in) ? std::string() : inputInAnswer(in) + " " + lacks;
  };
}

const std::map<std::string, InputKindCheck>& checks() {
  static const std::map<std::string, InputKindCheck> table = [] {
    std::map<std::string, InputKindCheck> t;
    const InputKindCheck playing = needs(plays, "does not play");
    for (const char* name : {"Play", "Pause", "PlayPause", "Restart", "SetRate", "SetPosition",
                             "MarkIn", "MarkOut", "Loop", "LoopOn", "LoopOff", "WaitForCompletion"})
      t[name] = playing;
    const InputKindCheck items = needs(hasItems, "has no items");
    for (const char* name : {"NextItem", "PreviousItem", "NextPicture", "PreviousPicture",
                             "ListRemove", "ListRemoveAll", "ListShuffle"})
      t[name] = items;
    // A title's presets are its items too.
    t["SelectIndex"] = needs([](const InputState& in) { return hasItems(in) || in.gt.has_value(); },
                             "has no items or title presets");
    const InputKindCheck titled =
        needs([](const InputState& in) { return in.gt.has_value(); }, "has no title fields");
    for (const char* name :
         {"SetCountdown", "StartCountdown", "StopCountdown", "PauseCountdown", "SuspendCountdown",
          "AdjustCountdown", "ChangeCountdown", "TitleBeginAnimation", "SelectTitlePreset",
          "NextTitlePreset", "PreviousTitlePreset", "SetTickerSpeed", "PauseRender",
          "ResumeRender"})
      t[name] = titled;
    return t;
  }();
  return table;
}

}  // namespace

InputKindCheck inputKindCheck(const std::string& name) {
  const auto& table = checks();
  // Letter case counts: "play" misses the entry "Play" and gets an empty function, which a caller
  // must test for, since calling an empty std::function throws.
  const auto it = table.find(name);
  return it == table.end() ? InputKindCheck() : it->second;
}

std::string inputInAnswer(const InputState& input) {
  return "Input " + std::to_string(input.number) + " (" + input.title + ")";
}

}  // namespace brv
