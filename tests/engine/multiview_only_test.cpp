// Which inputs only a multiview shows: a table of the ways the plan or the
// production can read an input besides the multiview's tiles.
#include <gtest/gtest.h>

#include <functional>

#include "engine/plan/multiview_only.h"
#include "state/production_state.h"

namespace brv {
namespace {

struct Show {
  FramePlan plan;
  ProductionState production;
};

// Inputs a to e, all in the multiview; a on program, b on preview.
Show baseShow() {
  Show show;
  for (const char* key : {"a", "b", "c", "d", "e"}) {
    InputState in;
    in.key = key;
    show.production.inputs.push_back(in);
  }
  MultiViewPlan multiview;
  for (const char* key : {"preview", "output", "a", "b", "c", "d", "e"})
    multiview.tiles.push_back(MultiViewTile{key, key, 0, {-1, -1}});
  show.plan.multiview1 = multiview;
  show.plan.main.active = "a";
  show.plan.previewKey = "b";
  return show;
}

InputState& input(Show& show, const std::string& key) {
  for (InputState& in : show.production.inputs)
    if (in.key == key) return in;
  throw std::runtime_error("no input " + key);
}

TEST(MultiviewOnly, EveryOtherReaderKeepsAnInputOffTheList) {
  struct Case {
    const char* what;
    std::function<void(Show&)> change;
    std::set<std::string> only;
  };
  const std::vector<Case> cases = {
      {"program and preview only", [](Show&) {}, {"c", "d", "e"}},
      {"no multiview", [](Show& s) { s.plan.multiview1.reset(); }, {}},
      {"the second multiview alone",
       [](Show& s) { std::swap(s.plan.multiview1, s.plan.multiview2); },
       {"c", "d", "e"}},
      {"a layer of another input, even disabled",
       [](Show& s) {
         input(s, "a").layers[0].input = "c";
         input(s, "a").layers[0].enabled = false;
       },
       {"d", "e"}},
      {"a transition's inputs, stinger and matte",
       [](Show& s) {
         TransitionPlan t;
         t.from = "a";
         t.to = "c";
         t.stingerInput = "d";
         StingerLayerPlan layer;
         layer.input = "x";
         layer.matte = "e";
         t.layers.push_back(layer);
         s.plan.main.transition = t;
       },
       {}},
      {"an overlay on program and one on preview",
       [](Show& s) {
         OverlayPlan overlay;
         overlay.input = "c";
         s.plan.main.overlays.push_back(overlay);
         overlay.input = "d";
         s.plan.previewOverlayPlans.push_back(overlay);
       },
       {"e"}},
      {"a mix's program and preview",
       [](Show& s) {
         MixPlan mix;
         mix.key = "m";
         mix.program.active = "c";
         mix.previewKey = "d";
         s.plan.mixes.push_back(mix);
       },
       {"e"}},
      {"a view asked for (a recording of that input)",
       [](Show& s) { s.plan.viewInputs.push_back("d"); },
       {"c", "e"}},
      {"a copy of it", [](Show& s) { input(s, "b").virtualOf = "e"; }, {"c", "d"}},
      {"an input showing it as its view",
       [](Show& s) {
         auto state = std::make_shared<FrameState>();
         state->views.emplace("b", ViewKind{ViewKind::kInput, "c"});
         s.plan.state = state;
       },
       {"d", "e"}},
      {"its sound is heard, muted sound is not",
       [](Show& s) {
         input(s, "c").hasAudio = true;
         input(s, "d").hasAudio = true;
         input(s, "d").audio.muted = true;
       },
       {"d", "e"}},
  };
  for (const Case& c : cases) {
    Show show = baseShow();
    c.change(show);
    EXPECT_EQ(multiviewOnlyInputs(show.plan, show.production), c.only) << c.what;
  }
}

}  // namespace
}  // namespace brv
