/*
 * Converts the production and its transition, overlay, dynamic-slot and window records to and from
 * JSON, and sets the defaults that member initialisers in the header don't give. One field list
 * per record serves both directions: to_json hands it to writeFields and from_json to readFields,
 * so a member added to the list is both saved and loaded. A member left out of its list stays
 * run-time only. The production's list reaches the other records through their own conversions.
 */
#include "state/production_state.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


// Runs after the members' own initialisers, so it replaces the defaults that Position gives. The
// values are set whatever the type, so a channel that starts as "Fullscreen" already has its
// picture-in-picture position.
OverlaySettings::OverlaySettings() {
  pip.zoom = 0.5;
  pip.panX = 0.5;
  pip.panY = -0.5;
}

// Sets only the category names. A new production has 16 overlay states and one playlist from the
// header, but its transitions and overlaySettings start empty, so don't index overlaySettings by
// channel before they are filled.
ProductionState::ProductionState()
    : categoryNames{"All", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"} {}

// The record comes in as auto&, so the same lambda binds a const record for writing and a mutable
// one for reading. The quoted names are the document's keys: renaming one cuts off values saved
// under the old name, while renaming the member alone does not.
constexpr auto kTransitionSlotFields = [](auto& r, auto&& f) {
  f("effect", r.effect);
  f("duration", r.duration);
};

void to_json(json& j, const TransitionSlot& r) { writeFields(j, r, kTransitionSlotFields); }

void from_json(const json& j, TransitionSlot& r) { readFields(j, r, kTransitionSlotFields); }

// startTime is left out because it belongs to the engine's run. A channel saved at phase "in" and
// progress 0.4 comes back into a fresh record with both values, but with startTime 0.
constexpr auto kOverlayStateFields = [](auto& r, auto&& f) {
  f("input", r.input);
  f("lastInput", r.lastInput);
  f("phase", r.phase);
  f("progress", r.progress);
};

void to_json(json& j, const OverlayState& r) { writeFields(j, r, kOverlayStateFields); }

void from_json(const json& j, OverlayState& r) { readFields(j, r, kOverlayStateFields); }

constexpr auto kOverlaySettingsFields = [](auto& r, auto&& f) {
  f("type", r.type);
  f("effect", r.effect);
  f("effectDuration", r.effectDuration);
  // The number and its unit flag must travel together: 50 is 50 frames with durationFrames true
  // and 50 ms with it false. stingerCutPoint depends on stingerFrames in the same way.
  f("duration", r.duration);
  f("durationFrames", r.durationFrames);
  f("stingerInput", r.stingerInput);
  f("stingerCutPoint", r.stingerCutPoint);
  f("stingerFrames", r.stingerFrames);
  f("displayUnderneath", r.displayUnderneath);
  f("alpha", r.alpha);
  f("pip", r.pip);
  f("border", r.border);
  f("stingerMatte", r.stingerMatte);
  f("matteChannel", r.matteChannel);
  f("matteInvert", r.matteInvert);
  f("matteOver", r.matteOver);
  f("stingerAlso", r.stingerAlso);
};

void to_json(json& j, const OverlaySettings& r) { writeFields(j, r, kOverlaySettingsFields); }

void from_json(const json& j, OverlaySettings& r) { readFields(j, r, kOverlaySettingsFields); }

constexpr auto kDynamicStateFields = [](auto& r, auto&& f) {
  f("input", r.input);
  f("value", r.value);
};

void to_json(json& j, const DynamicState& r) { writeFields(j, r, kDynamicStateFields); }

void from_json(const json& j, DynamicState& r) { readFields(j, r, kDynamicStateFields); }

// removedInputs is left out, so the inputs removed in a session are not saved. The defaulted
// comparison still includes them, so two states with the same JSON can compare unequal.
constexpr auto kUiStateFields = [](auto& r, auto&& f) {
  f("basic", r.basic);
  f("locked", r.locked);
  f("audioMixerVisible", r.audioMixerVisible);
  f("audioMixerDetached", r.audioMixerDetached);
  f("categoryFilter", r.categoryFilter);
  f("search", r.search);
  f("waveform", r.waveform);
  f("safeArea", r.safeArea);
  f("replayVisible", r.replayVisible);
  f("bottomTab", r.bottomTab);
};

void to_json(json& j, const UiState& r) { writeFields(j, r, kUiStateFields); }

void from_json(const json& j, UiState& r) { readFields(j, r, kUiStateFields); }

// Left out as run-time: unsaved, transitionActive, transitionProgress, fadeLevel and outputStatus.
// The switch fadeToBlack is saved, but the level reached is not.
constexpr auto kProductionStateFields = [](auto& r, auto&& f) {
  f("presetName", r.presetName);
  f("presetPath", r.presetPath);
  f("inputs", r.inputs);
  f("preview", r.preview);
  f("active", r.active);
  f("transitions", r.transitions);
  f("mergeOnTop", r.mergeOnTop);
  f("tbar", r.tbar);
  f("fadeToBlack", r.fadeToBlack);
  f("overlays", r.overlays);
  f("overlaySettings", r.overlaySettings);
  f("audio", r.audio);
  f("dynamic", r.dynamic);
  f("playLists", r.playLists);
  f("selectedPlayList", r.selectedPlayList);
  f("ui", r.ui);
  f("streamingDestinations", r.streamingDestinations);
  f("streamingProfile", r.streamingProfile);
  f("dataSources", r.dataSources);
  f("categoryNames", r.categoryNames);
  f("ext", r.ext);
};

// The omissions of the nested lists hold here too, so a saved production carries neither an
// overlay's startTime nor the window's removedInputs.
void to_json(json& j, const ProductionState& r) { writeFields(j, r, kProductionStateFields); }

// Reads the document's keys over the current values (callers pass a freshly
// constructed record, so absent keys give the defaults). Run-time members
// are never touched.
void from_json(const json& j, ProductionState& r) { readFields(j, r, kProductionStateFields); }

}  // namespace brv
