// Whether the main program may draw its active input straight into its own
// target instead of drawing the input into the input's target and copying
// that over black. Only a plain cut of an input whose own target nothing
// else reads this frame qualifies, blurred over the whole frame or not (the
// last blur pass then writes into the program, over black): the monitor
// copies and captures due this frame are known before the program is
// drawn, so a thumbnail of the input has its target drawn only in the
// frames it takes; a multiview cell draws it at the cell's size. Anything else that asks for that target later in the
// frame still gets it drawn then, and the input is then refused until its
// target has gone unread for a few frames, so a missed reader costs time
// but never a wrong picture.
#include <algorithm>

#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"

namespace brv::render {

namespace {

// Frames a refused input's target must go unread before the program draws
// the input straight again.
constexpr std::int64_t kRefusedWhileReadWithin = 2;

bool names(const ProgramPlan& program, const std::string& key) {
  if (program.active == key) return true;
  if (const auto& run = program.transition) {
    if (run->from == key || run->to == key || run->stingerInput == key) return true;
    for (const StingerLayerPlan& part : run->layers)
      if (part.input == key || part.matte == key) return true;
  }
  return std::any_of(program.overlays.begin(), program.overlays.end(),
                     [&](const OverlayPlan& o) { return o.input == key; });
}

// Another input draws this one (as a layer, key fill or view) or records
// it (a video delay whose source names it; a delay of the output records
// the program's copy instead).
bool readByInput(const FrameState& state, const std::string& key) {
  for (const InputState& other : state.inputs) {
    if (other.key == key) continue;
    if (other.type == "VideoDelay") {
      const std::string source = other.source.delaySource.value_or("Output");
      const InputState* recorded = source == "Output" ? nullptr : state.find(source);
      if (recorded && recorded->key == key) return true;
    }
    if (other.colourKey.keyFillInput == key) return true;
    if (std::any_of(other.layers.begin(), other.layers.end(),
                    [&](const LayerState& l) { return l.enabled && l.input == key; }))
      return true;
  }
  return std::any_of(state.views.begin(), state.views.end(), [&](const auto& entry) {
    return entry.first != key && entry.second.kind == ViewKind::kInput && entry.second.key == key;
  });
}

}  // namespace

bool Compositor::drawableStraight(const InputState& input, const std::string& key, bool blurs) const {
  if (inputRoute(input.type) != InputRoute::Source) return false;
  // What its own drawing reads back from its own target or draws apart.
  if (input.frameDelay > 0 || input.flattenLayers) return false;
  if (frameState_ && frameState_->views.count(key)) return false;
  if (input.colourKey.keyFillInput && *input.colourKey.keyFillInput != key) return false;
  if (blurs) return blursOverWholeFrame(input);
  return std::none_of(input.effects.begin(), input.effects.end(),
                      [](const auto& e) { return e.enabled; });
}

bool Compositor::inputTargetWanted(const std::string& key) {
  // A reader smaller than the output draws a plain input at its own size,
  // blurred or not.
  const InputState* input = inputOf(key);
  const bool plain = input && drawableStraight(*input, key, true);
  const auto readsTarget = [&](const ViewKind& view, int width, int height) {
    return view.kind == ViewKind::kInput && view.index == 0 && view.key == key &&
           !(plain && (width < width_ || height < height_));
  };
  {
    std::lock_guard lock(copiesMutex_);
    for (const auto& [id, copy] : copies_)
      if (copy->wanted && readsTarget(copy->view, copy->width, copy->height)) return true;
  }
  std::lock_guard lock(captureMutex_);
  for (const auto& [id, slot] : captures_)
    if (readsTarget(slot->view, slot->width, slot->height) && captureDue(*slot)) return true;
  return false;
}

std::string Compositor::directActive(const FramePlan& plan) {
  const ProgramPlan& main = plan.main;
  const std::string& key = main.active;
  if (key != directRefused_ || frameNumber_ - directReadFrame_ > kRefusedWhileReadWithin)
    directRefused_.clear();
  if (main.transition || key.empty() || key == directRefused_ || !frameState_) return {};
  const InputState* input = inputOf(key);
  if (!input || !drawableStraight(*input, key, true)) return {};
  // The other readers of this frame. The preview is not one when the input
  // is plain: then it is drawn straight into the preview as well; a blurred
  // one the preview shows from its target.
  if (plan.previewKey == key && !drawableStraight(*input, key)) return {};
  if (std::any_of(main.overlays.begin(), main.overlays.end(),
                  [&](const OverlayPlan& o) { return o.input == key; }))
    return {};
  if (std::any_of(plan.previewOverlayPlans.begin(), plan.previewOverlayPlans.end(),
                  [&](const OverlayPlan& o) { return o.input == key; }))
    return {};
  for (const MixPlan& mix : plan.mixes)
    if (mix.previewKey == key || names(mix.program, key)) return {};
  if (std::find(plan.viewInputs.begin(), plan.viewInputs.end(), key) != plan.viewInputs.end())
    return {};
  if (readByInput(*frameState_, key)) return {};
  if (inputTargetWanted(key)) return {};
  return key;
}

}  // namespace brv::render
