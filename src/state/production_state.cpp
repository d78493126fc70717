#include "state/production_state.h"

namespace brv {

OverlaySettings::OverlaySettings() {
  pip.zoom = 0.5;
  pip.panX = 0.5;
  pip.panY = -0.5;
}

ProductionState::ProductionState()
    : categoryNames{"All", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"} {}

void to_json(json& j, const TransitionSlot& r) {
  j = json::object();
  jsonPut(j, "effect", r.effect);
  jsonPut(j, "duration", r.duration);
}

void from_json(const json& j, TransitionSlot& r) {
  if (!j.is_object()) return;
  jsonGet(j, "effect", r.effect);
  jsonGet(j, "duration", r.duration);
}

void to_json(json& j, const OverlayState& r) {
  j = json::object();
  jsonPut(j, "input", r.input);
  jsonPut(j, "lastInput", r.lastInput);
  jsonPut(j, "phase", r.phase);
  jsonPut(j, "progress", r.progress);
}

void from_json(const json& j, OverlayState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "input", r.input);
  jsonGet(j, "lastInput", r.lastInput);
  jsonGet(j, "phase", r.phase);
  jsonGet(j, "progress", r.progress);
}

void to_json(json& j, const OverlaySettings& r) {
  j = json::object();
  jsonPut(j, "type", r.type);
  jsonPut(j, "effect", r.effect);
  jsonPut(j, "effectDuration", r.effectDuration);
  jsonPut(j, "duration", r.duration);
  jsonPut(j, "durationFrames", r.durationFrames);
  jsonPut(j, "stingerInput", r.stingerInput);
  jsonPut(j, "stingerCutPoint", r.stingerCutPoint);
  jsonPut(j, "stingerFrames", r.stingerFrames);
  jsonPut(j, "displayUnderneath", r.displayUnderneath);
  jsonPut(j, "alpha", r.alpha);
  jsonPut(j, "pip", r.pip);
  jsonPut(j, "border", r.border);
  jsonPut(j, "stingerMatte", r.stingerMatte);
  jsonPut(j, "matteChannel", r.matteChannel);
  jsonPut(j, "matteInvert", r.matteInvert);
  jsonPut(j, "matteOver", r.matteOver);
  jsonPut(j, "stingerAlso", r.stingerAlso);
}

void from_json(const json& j, OverlaySettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "type", r.type);
  jsonGet(j, "effect", r.effect);
  jsonGet(j, "effectDuration", r.effectDuration);
  jsonGet(j, "duration", r.duration);
  jsonGet(j, "durationFrames", r.durationFrames);
  jsonGet(j, "stingerInput", r.stingerInput);
  jsonGet(j, "stingerCutPoint", r.stingerCutPoint);
  jsonGet(j, "stingerFrames", r.stingerFrames);
  jsonGet(j, "displayUnderneath", r.displayUnderneath);
  jsonGet(j, "alpha", r.alpha);
  jsonGet(j, "pip", r.pip);
  jsonGet(j, "border", r.border);
  jsonGet(j, "stingerMatte", r.stingerMatte);
  jsonGet(j, "matteChannel", r.matteChannel);
  jsonGet(j, "matteInvert", r.matteInvert);
  jsonGet(j, "matteOver", r.matteOver);
  jsonGet(j, "stingerAlso", r.stingerAlso);
}

void to_json(json& j, const DynamicState& r) {
  j = json::object();
  jsonPut(j, "input", r.input);
  jsonPut(j, "value", r.value);
}

void from_json(const json& j, DynamicState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "input", r.input);
  jsonGet(j, "value", r.value);
}

void to_json(json& j, const UiState& r) {
  j = json::object();
  jsonPut(j, "basic", r.basic);
  jsonPut(j, "locked", r.locked);
  jsonPut(j, "audioMixerVisible", r.audioMixerVisible);
  jsonPut(j, "audioMixerDetached", r.audioMixerDetached);
  jsonPut(j, "categoryFilter", r.categoryFilter);
  jsonPut(j, "search", r.search);
  jsonPut(j, "waveform", r.waveform);
  jsonPut(j, "safeArea", r.safeArea);
  jsonPut(j, "replayVisible", r.replayVisible);
  jsonPut(j, "bottomTab", r.bottomTab);
}

void from_json(const json& j, UiState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "basic", r.basic);
  jsonGet(j, "locked", r.locked);
  jsonGet(j, "audioMixerVisible", r.audioMixerVisible);
  jsonGet(j, "audioMixerDetached", r.audioMixerDetached);
  jsonGet(j, "categoryFilter", r.categoryFilter);
  jsonGet(j, "search", r.search);
  jsonGet(j, "waveform", r.waveform);
  jsonGet(j, "safeArea", r.safeArea);
  jsonGet(j, "replayVisible", r.replayVisible);
  jsonGet(j, "bottomTab", r.bottomTab);
}

void to_json(json& j, const ProductionState& r) {
  j = json::object();
  jsonPut(j, "presetName", r.presetName);
  jsonPut(j, "presetPath", r.presetPath);
  jsonPut(j, "inputs", r.inputs);
  jsonPut(j, "preview", r.preview);
  jsonPut(j, "active", r.active);
  jsonPut(j, "transitions", r.transitions);
  jsonPut(j, "mergeOnTop", r.mergeOnTop);
  jsonPut(j, "tbar", r.tbar);
  jsonPut(j, "fadeToBlack", r.fadeToBlack);
  jsonPut(j, "overlays", r.overlays);
  jsonPut(j, "overlaySettings", r.overlaySettings);
  jsonPut(j, "audio", r.audio);
  jsonPut(j, "dynamic", r.dynamic);
  jsonPut(j, "playLists", r.playLists);
  jsonPut(j, "selectedPlayList", r.selectedPlayList);
  jsonPut(j, "ui", r.ui);
  jsonPut(j, "streamingDestinations", r.streamingDestinations);
  jsonPut(j, "streamingProfile", r.streamingProfile);
  jsonPut(j, "dataSources", r.dataSources);
  jsonPut(j, "categoryNames", r.categoryNames);
  jsonPut(j, "ext", r.ext);
}

// Reads the document's keys over the current values (callers pass a freshly
// constructed record, so absent keys give the defaults). Run-time members
// are never touched.
void from_json(const json& j, ProductionState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "presetName", r.presetName);
  jsonGet(j, "presetPath", r.presetPath);
  jsonGet(j, "inputs", r.inputs);
  jsonGet(j, "preview", r.preview);
  jsonGet(j, "active", r.active);
  jsonGet(j, "transitions", r.transitions);
  jsonGet(j, "mergeOnTop", r.mergeOnTop);
  jsonGet(j, "tbar", r.tbar);
  jsonGet(j, "fadeToBlack", r.fadeToBlack);
  jsonGet(j, "overlays", r.overlays);
  jsonGet(j, "overlaySettings", r.overlaySettings);
  jsonGet(j, "audio", r.audio);
  jsonGet(j, "dynamic", r.dynamic);
  jsonGet(j, "playLists", r.playLists);
  jsonGet(j, "selectedPlayList", r.selectedPlayList);
  jsonGet(j, "ui", r.ui);
  jsonGet(j, "streamingDestinations", r.streamingDestinations);
  jsonGet(j, "streamingProfile", r.streamingProfile);
  jsonGet(j, "dataSources", r.dataSources);
  jsonGet(j, "categoryNames", r.categoryNames);
  jsonGet(j, "ext", r.ext);
}

}  // namespace brv
