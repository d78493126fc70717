// Tally: which inputs are seen on the program (through the Active input, its
// layers, a running transition, the overlay channels, virtual duplicates and
// Mix inputs) and on the preview, and the audio-follows-video rule that
// mutes and unmutes inputs as they go off and on air.
#include <unordered_map>

#include <utility>

#include "app/gui_thread.h"
#include "app/store.h"
#include "engine/switching/automation.h"
#include "engine/switching/mix_inputs.h"
#include "engine/switching/switcher.h"

namespace brv {

namespace {

// Nesting through layers, mixes and duplicates stops at this depth.
constexpr int kMaxGatherDepth = 9;
// Mix inputs whose own program counts for auto mix.
constexpr size_t kMaxMixSets = 15;
// Overlay channels proper; the rest of the list holds stinger settings.
constexpr size_t kOverlayChannels = 8;

using switching::isMixInput;

// Collects the inputs seen through one input.
class Gatherer {
 public:
  Gatherer(const ProductionState& production,
           const std::map<std::string, switching::RunningTransition>& runs)
      : runs_(runs) {
    for (const InputState& in : std::as_const(production.inputs)) byKey_.emplace(in.key, &in);
  }

  void gather(const std::optional<std::string>& key, std::set<std::string>& set, int depth = 0) {
    if (key) gather(*key, set, depth);
  }

  void gather(const std::string& key, std::set<std::string>& set, int depth = 0) {
    if (key.empty() || depth >= kMaxGatherDepth || !set.insert(key).second) return;
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    const InputState& in = *it->second;
    if (!in.virtualOf.empty()) gather(in.virtualOf, set, depth + 1);
    for (const LayerState& layer : in.layers)
      if (layer.input && layer.enabled) gather(*layer.input, set, depth + 1);
    if (isMixInput(in) && in.mix) gatherMix(in, set, depth + 1);
  }

  // The Active of a Mix input and both ends of its running transition.
  void gatherMix(const InputState& in, std::set<std::string>& set, int depth) {
    gather(in.mix->active, set, depth);
    if (const auto run = runs_.find(in.key); run != runs_.end()) {
      gather(run->second.from, set, depth);
      gather(run->second.to, set, depth);
    }
  }

 private:
  const std::map<std::string, switching::RunningTransition>& runs_;
  std::unordered_map<std::string, const InputState*> byKey_;
};

// The inputs seen on the program and on the preview of the main mix.
void gatherAir(Gatherer& gatherer, const ProductionState& production,
               const std::map<std::string, switching::RunningTransition>& transitions,
               const Engine& engine, std::set<std::string>& program,
               std::set<std::string>& preview) {
  gatherer.gather(production.active, program);
  if (const auto run = transitions.find(kMainMix); run != transitions.end()) {
    gatherer.gather(run->second.from, program);
    gatherer.gather(run->second.to, program);
    gatherer.gather(run->second.stingerInput, program);
  }
  for (size_t i = 0; i < kOverlayChannels && i < production.overlays.size(); ++i) {
    const OverlayState& overlay = production.overlays[i];
    if (overlay.input && overlay.phase != "off") gatherer.gather(*overlay.input, program);
  }
  gatherer.gather(production.preview, preview);
  if (const auto& previewOverlays = switching::automation().previewOverlays)
    for (const std::string& key : previewOverlays(engine)) gatherer.gather(key, preview);
}

}  // namespace

void Switcher::computeTally() {
  BRV_GUI_THREAD_ONLY();
  ProductionState& production = store_.production;
  Gatherer gatherer(production, transitions_);

  std::set<std::string> program;
  std::set<std::string> preview;
  gatherAir(gatherer, production, transitions_, engine_, program, preview);

  const bool programChanged = program != programTally_;
  programTally_ = std::move(program);
  previewTally_ = std::move(preview);

  std::vector<std::set<std::string>> mixSets;
  for (const InputState& in : production.inputs.list()) {
    if (!isMixInput(in)) continue;
    if (mixSets.size() == kMaxMixSets) break;
    std::set<std::string>& set = mixSets.emplace_back();
    if (in.mix) gatherer.gatherMix(in, set, 0);
  }

  // Audio follows video.
  bool audioChanged = false;
  for (std::size_t k = 0; k < production.inputs.size(); ++k) {
    // Read as it stands; written only where its sound follows a change.
    const InputState& in = std::as_const(production.inputs)[k];
    bool follows = in.audio.autoMix;
    bool onAir = follows && programTally_.count(in.key) != 0;
    for (size_t i = 0; i < mixSets.size(); ++i) {
      if (i >= in.mixAuto.size() || !in.mixAuto[i].audio) continue;
      follows = true;
      onAir = onAir || mixSets[i].count(in.key) != 0;
    }
    if (!follows) {
      audioFollowOnAir_.erase(in.key);
      continue;
    }
    const auto seen = audioFollowOnAir_.find(in.key);
    if (seen == audioFollowOnAir_.end() && audioFollowReset_) {
      audioFollowOnAir_.emplace(in.key, onAir);
      continue;
    }
    if (seen != audioFollowOnAir_.end() && seen->second == onAir) continue;
    audioFollowOnAir_[in.key] = onAir;
    if (in.audio.muted == onAir) {
      production.inputs.write(k).audio.muted = !onAir;
      audioChanged = true;
    }
  }

  audioFollowReset_ = false;
  if (audioFollowOnAir_.size() > production.inputs.size()) {
    for (auto it = audioFollowOnAir_.begin(); it != audioFollowOnAir_.end();)
      it = std::as_const(store_).input(it->first) ? std::next(it) : audioFollowOnAir_.erase(it);
  }

  if (audioChanged) {
    store_.touch();
    soundChanged();
  } else if (programChanged) {
    soundChanged();
  }
}

std::string Switcher::tallyText(const std::set<std::string>& program,
                                const std::set<std::string>& preview) const {
  std::string text;
  text.reserve(store_.production.inputs.size());
  for (const InputState& in : std::as_const(store_.production.inputs)) {
    if (program.count(in.key))
      text += '1';
    else if (preview.count(in.key))
      text += '2';
    else
      text += '0';
  }
  return text;
}

std::string Switcher::tallyString() const { return tallyText(programTally_, previewTally_); }

std::string Switcher::currentTallyString() const {
  BRV_GUI_THREAD_ONLY();
  Gatherer gatherer(store_.production, transitions_);
  std::set<std::string> program;
  std::set<std::string> preview;
  gatherAir(gatherer, store_.production, transitions_, engine_, program, preview);
  return tallyText(program, preview);
}

void Switcher::clearTally() {
  programTally_.clear();
  previewTally_.clear();
  audioFollowOnAir_.clear();
}

}  // namespace brv
