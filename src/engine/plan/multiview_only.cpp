/*
 * Finds the inputs that appear in a multiview tile and nowhere else. It collects the tile keys in
 * one set and every key read by the programs, previews, views and other inputs in a second, then
 * keeps the unheard inputs found in the first set but not the second. With tiles for A and B, and
 * B a layer of C, only A can remain.
 */
#include "engine/plan/multiview_only.h"

#include "state/production_state.h"

namespace brv {

namespace {

void addProgram(const ProgramPlan& program, std::set<std::string>& read) {
  read.insert(program.active);
  if (const auto& t = program.transition) {
    read.insert({t->from, t->to, t->stingerInput});
    for (const StingerLayerPlan& layer : t->layers) read.insert({layer.input, layer.matte});
  }
  for (const OverlayPlan& overlay : program.overlays) read.insert(overlay.input);
}

}  // namespace

std::set<std::string> multiviewOnlyInputs(const FramePlan& plan,
                                          const ProductionState& production) {
  std::set<std::string> shown;
  for (const auto* multiview : {&plan.multiview1, &plan.multiview2})
    if (*multiview)
      for (const MultiViewTile& tile : (*multiview)->tiles) shown.insert(tile.key);
  // Without any tiles there is nothing to give way, so the larger set is not built.
  if (shown.empty()) return {};

  std::set<std::string> read;
  addProgram(plan.main, read);
  read.insert(plan.previewKey);
  for (const OverlayPlan& overlay : plan.previewOverlayPlans) read.insert(overlay.input);
  for (const MixPlan& mix : plan.mixes) {
    addProgram(mix.program, read);
    read.insert({mix.key, mix.previewKey});
  }
  read.insert(plan.viewInputs.begin(), plan.viewInputs.end());
  // All inputs are walked, not just those on screen, so a reference from an idle input also
  // counts.
  for (const InputState& in : std::as_const(production.inputs)) {
    for (const LayerState& layer : in.layers)
      if (layer.input) read.insert(*layer.input);
    read.insert(in.virtualOf);
  }
  if (plan.state)
    for (const auto& [key, view] : plan.state->views) read.insert(view.key);

  // Results are drawn from the production's inputs, so tile keys that name no input, such as an
  // empty one, drop out here.
  std::set<std::string> only;
  for (const InputState& in : std::as_const(production.inputs)) {
    // Its sound may be in the mix, and a decode that gave way would be heard.
    const bool heard = in.hasAudio && !in.audio.muted;
    if (shown.count(in.key) && !read.count(in.key) && !heard) only.insert(in.key);
  }
  return only;
}

}  // namespace brv
