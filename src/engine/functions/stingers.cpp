// Stinger runs: slot look-up, lengths and cut points, layers, and the
// stinger inputs restarted at the start of the run and paused at its end.
#include "engine/functions/stingers.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "app/store.h"
#include "engine/functions/function_services.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/switching/automation.h"
#include "engine/switching/switcher.h"

namespace brv::stingers {

namespace {

// `input` may be null for a slot that brings only a matte: the layer then has an empty input key
// and takes the run's length.
switching::StingerLayer layerOf(const FunctionServices& services, const OverlaySettings& slot,
                                int index, const InputState* input, double runLength) {
  switching::StingerLayer layer;
  layer.input = input ? input->key : std::string();
  layer.underneath = slot.displayUnderneath;
  layer.slot = index;
  double length = input ? lengthOf(services, input->key, runLength) : runLength;
  // Written as a negation so that NaN is replaced as well as zero and negative lengths.
  if (!(length > 0)) length = runLength;
  layer.cutPoint = cutPoint(slot, length, services.fps());
  if (slot.stingerMatte && std::as_const(Store::get()).input(*slot.stingerMatte)) {
    layer.matte = *slot.stingerMatte;
    // Bit 0 selects luma and bit 1 inverts: an inverted luma matte gives 3, a plain matte of
    // another channel 0.
    layer.matteMode = (slot.matteChannel == "Luma" ? 1u : 0u) | (slot.matteInvert ? 2u : 0u);
    layer.matteOver = slot.matteOver;
  }
  return layer;
}

// The keys of the run's stinger inputs and mattes, each once, in layer
// order (input before matte).
std::vector<std::string> inputKeys(const switching::RunningTransition& run) {
  std::vector<std::string> keys;
  auto add = [&](const std::string& key) {
    // An input that serves two layers, or as both picture and matte, is listed once, so it is not
    // started or paused twice in a run.
    if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(key);
  };
  add(run.stingerInput);
  for (const switching::StingerLayer& layer : run.layers) {
    add(layer.input);
    add(layer.matte);
  }
  return keys;
}

void setState(const std::string& key, const char* state) {
  Store& store = Store::get();
  if (std::as_const(store).input(key))
    store.updateInput(
        key, [&](InputState& in) { in.state = state; }, false);
}

}  // namespace

int slotOf(const std::string& effect) {
  int n = 0;
  bool digits = false;
  // Reading starts after the seven letters of "Stinger"; a shorter name has no digits and falls to
  // the first slot.
  for (std::size_t i = 7; i < effect.size() && std::isdigit(static_cast<unsigned char>(effect[i]));
       ++i) {
    digits = true;
    // The cap keeps a long row of digits from overflowing the int; anything from 8 up ends in slot
    // 15 anyway.
    n = std::min(n * 10 + (effect[i] - '0'), 1000);
  }
  if (!digits || n < 1) return 8;
  return n < 8 ? n + 7 : 15;
}

double cutPoint(const OverlaySettings& slot, double lengthMs, double fps) {
  // 15 frames at 30 fps give 500 ms, and an fps below 1 counts as 1. A frame count of 0 stays 0,
  // while a cut point of 0 in milliseconds falls back to the middle.
  if (slot.stingerFrames) return slot.stingerCutPoint / std::max(fps, 1.0) * 1000.0;
  if (slot.stingerCutPoint > 0) return slot.stingerCutPoint;
  return lengthMs / 2;
}

double lengthOf(const FunctionServices& services, const std::string& key, double fallbackMs) {
  if (const Source* source = services.sources.source(key); source && source->duration() > 0)
    return source->duration();
  if (const InputState* input = std::as_const(Store::get()).input(key);
      input && input->duration > 0)
    return input->duration;
  return fallbackMs;
}

bool setUp(Engine& engine, switching::RunningTransition& run) {
  const FunctionServices& services = functionServices(engine);
  Store& store = Store::get();
  const int index = slotOf(run.effect);
  const auto& settings = store.production.overlaySettings;
  if (static_cast<std::size_t>(index) >= settings.size()) return false;
  const OverlaySettings slot = settings[static_cast<std::size_t>(index)];
  const InputState* stinger =
      slot.stingerInput ? std::as_const(store).input(*slot.stingerInput) : nullptr;
  // The run has not been written to before this point, so a false answer leaves it as it came.
  if (!stinger) return false;

  const double fallback = slot.effectDuration > 0 ? slot.effectDuration : 1000.0;
  const double length = lengthOf(services, stinger->key, fallback);
  run.duration = length;
  run.stingerInput = stinger->key;
  run.underneath = slot.displayUnderneath;
  run.cutPoint = cutPoint(slot, length, services.fps());
  // Layers of an earlier set-up are dropped first, or they would be played and released with this
  // run.
  run.layers.clear();
  run.layers.push_back(layerOf(services, slot, index, stinger, length));

  const int also = slot.stingerAlso;
  // stingerAlso counts slots from 1: 3 on slot 8 adds the layer of settings index 10. A slot that
  // names itself is skipped, so it is not layered twice.
  if (also >= 1 && also <= 8 && also + 7 != index &&
      static_cast<std::size_t>(also + 7) < settings.size()) {
    const OverlaySettings second = settings[static_cast<std::size_t>(also + 7)];
    const InputState* input2 =
        second.stingerInput ? std::as_const(store).input(*second.stingerInput) : nullptr;
    // A second slot without an input still makes a layer if it names a matte. Its length may
    // differ, but run.duration stays that of the first stinger.
    if (input2 || second.stingerMatte)
      run.layers.push_back(layerOf(services, second, also + 7, input2, length));
  }

  // The keys come from the layers, so this has to follow their filling. Restarting before playing
  // makes the inputs begin at their start.
  for (const std::string& key : inputKeys(run)) {
    if (Source* source = services.sources.source(key)) {
      source->restart();
      source->play();
    }
    setState(key, "Running");
  }
  return true;
}

void release(Engine& engine, const switching::RunningTransition& run) {
  // An empty key means that setUp did not fill this run, so there is nothing to pause.
  if (run.stingerInput.empty()) return;
  const FunctionServices& services = functionServices(engine);
  for (const std::string& key : inputKeys(run)) {
    if (Source* source = services.sources.source(key)) {
      // Pausing comes first, so that the input rests at its start and does not play on from there.
      source->pause();
      source->restart();
    }
    setState(key, "Paused");
  }
}

// The engine is handed over with each call, so none is kept here.
void installAutomation() {
  switching::Automation& slots = switching::automation();
  slots.setUpStinger = setUp;
  slots.releaseStinger = release;
  slots.previewOverlays = [](const Engine& engine) {
    return functionServices(engine).switcher.overlays().previewOverlays();
  };
}

}  // namespace brv::stingers
