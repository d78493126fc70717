// The repair pass of a loaded production.
#include <algorithm>
#include <set>

#include "state/defaults.h"
#include "state/normalise.h"
#include "state/streaming_profiles.h"
#include "state/vocab/interface_tables.h"

namespace brv {

namespace {

constexpr size_t kMinTransitions = 4;
constexpr size_t kDynamicSlots = 4;
constexpr const char* kCategoryNames[] = {"All",    "Red",  "Green", "Orange",
                                          "Purple", "Aqua", "Blue"};

// `value` brought into 0..count-1; 0 when the list is empty.
int clampIndex(int value, size_t count) {
  if (count == 0) return 0;
  return std::clamp(value, 0, static_cast<int>(count) - 1);
}

void padTransitions(std::vector<TransitionSlot>& transitions) {
  if (transitions.size() >= kMinTransitions) return;
  const std::vector<TransitionSlot> defaults = defaultProduction().transitions;
  while (transitions.size() < kMinTransitions && transitions.size() < defaults.size()) {
    transitions.push_back(defaults[transitions.size()]);
  }
}

void padOverlays(ProductionState& state) {
  state.overlays.resize(kOverlayCount);
  while (state.overlaySettings.size() < static_cast<size_t>(kOverlayCount)) {
    state.overlaySettings.push_back(
        defaultOverlaySettings(static_cast<int>(state.overlaySettings.size())));
  }
}

// A missing entry gets the record's defaults; existing entries, including
// ones under other names, stay as they are.
void completeEffects(MixerState& mixer) {
  mixer.fx.try_emplace(kMasterEffectsKey);
  for (char letter : kBusLetters) mixer.fx.try_emplace(busEffectsKey(letter));
}

void padCategoryNames(std::vector<std::string>& names) {
  for (size_t i = names.size(); i < std::size(kCategoryNames); ++i) {
    names.emplace_back(kCategoryNames[i]);
  }
}

// The colour category of an input and the category filter both index the
// category colours (0 = none / all categories).
int clampCategory(int category) { return clampIndex(category, kCategoryColours.size()); }

void normaliseInput(InputState& input, int number) {
  input.number = number;
  if (input.key.empty()) input.key = uid();
  input.layers.resize(kInputLayerCount);
  input.category = clampCategory(input.category);
  // The item count of folders and slide shows is known only to the running
  // source, which wraps the index itself; a list's items are known here.
  if (input.list) {
    input.selectedIndex = clampIndex(input.selectedIndex, input.list->items.size());
  } else {
    input.selectedIndex = std::max(input.selectedIndex, 0);
  }
}

}  // namespace

void normalise(ProductionState& state) {
  padTransitions(state.transitions);
  padOverlays(state);
  completeEffects(state.audio);
  padStreamDestinations(state.streamingDestinations);
  if (state.playLists.empty()) state.playLists.emplace_back();
  state.dynamic.input.resize(kDynamicSlots);
  state.dynamic.value.resize(kDynamicSlots);
  padCategoryNames(state.categoryNames);
  // Keys identify inputs everywhere (preview, program, layers, overlays); a
  // key used twice (a hand-edited or merged preset) would make every lookup
  // find the first input, so a later duplicate gets a key of its own.
  std::set<std::string> seen;
  for (size_t i = 0; i < state.inputs.size(); ++i) {
    normaliseInput(state.inputs[i], static_cast<int>(i) + 1);
    while (!seen.insert(state.inputs[i].key).second) state.inputs[i].key = uid();
  }
  state.outputStatus = OutputStatus{};
  state.selectedPlayList = clampIndex(state.selectedPlayList, state.playLists.size());
  state.ui.categoryFilter = clampCategory(state.ui.categoryFilter);
}

}  // namespace brv
