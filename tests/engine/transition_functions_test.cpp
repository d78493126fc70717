// The transition and overlay functions through the dispatcher: transition
// buttons, stingers, their settings, the overlay channel functions, direct
// cut, fade to black, Quick Play and the fader, with their edge cases and
// the "Input not found" text.
#include <gtest/gtest.h>

#include <functional>

#include "engine/functions/stingers.h"
#include "state/api_error.h"
#include "state/defaults.h"
#include "switching_fixture.h"

namespace brv {
namespace transition_function_cases {

using PA = Switcher::PreviewActive;

FunctionCall call(const std::string& fn, const std::string& input = {},
                  std::map<std::string, std::string> more = {}) {
  FunctionCall c = makeCall(fn, input);
  for (auto& [k, v] : more) c.set(k, v);
  return c;
}

// One row of the table: state prepared by setUp, one dispatched call, the error text it must end
// with, and a check of what it left. setUp and check may be null.
struct Case {
  // More than a label: a name containing "cancels" makes the test pull the main fader to 0.4
  // before setUp, so renaming a row can change what it tests.
  const char* name;
  FunctionCall call;
  std::function<void(ProductionState&)> setUp;  // inputs a, b, c, s; Mix input m
  const char* error;                            // "" for success
  std::function<void(Engine&, ProductionState&)> check;
};

// Builds a check that the given mix has a running transition with this effect, duration and
// target. Values are captured by copy, because the lambda is kept in a static table after the
// arguments are gone.
auto run(const std::string& effect, double duration, const std::string& to,
         const std::string& mix = kMainMix) {
  return [=](Engine& e, ProductionState&) {
    const auto* r = e.switcher().transitionOf(mix);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->effect, effect);
    EXPECT_DOUBLE_EQ(r->duration, duration);
    EXPECT_EQ(r->to, to);
  };
}

// Takes Preview and Active in that order, and also demands that nothing runs on the main mix: a
// row that uses it proves a finished or refused change, not one under way.
auto mainIs(PA expected) {
  return [=](Engine& e, ProductionState&) {
    EXPECT_EQ(e.switcher().previewAndActive(kMainMix), expected);
    EXPECT_EQ(e.switcher().transitionOf(kMainMix), nullptr);
  };
}

// Index i counts from 0 while the functions count from 1, so OverlayInput3Out is checked at 2. An
// input of std::nullopt means the channel is empty, as Off leaves it; Out, still moving, keeps its
// input.
auto channelIs(int i, const std::string& phase, std::optional<std::string> input) {
  return [=](Engine&, ProductionState& p) {
    EXPECT_EQ(p.overlays[static_cast<size_t>(i)].phase, phase);
    EXPECT_EQ(p.overlays[static_cast<size_t>(i)].input, input);
  };
}

void onChannel(ProductionState& p, int i, const std::string& key, const std::string& phase) {
  p.overlays[static_cast<size_t>(i)].input = key;
  p.overlays[static_cast<size_t>(i)].phase = phase;
}

// Built on first use and shared afterwards. Rows must not rely on one another, since the test
// resets the state before each.
const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      // Transition buttons.
      {"Transition2 uses the button and ignores Duration",
       call("Transition2", "", {{"Duration", "50"}}), nullptr, "", run("Wipe", 1200, "b")},
      {"Transition1 to an input on a mix", call("Transition1", "c", {{"Mix", "1"}}), nullptr, "",
       run("Fade", 500, "c", "m")},
      {"SetTransitionEffect3 takes the Value unchanged",
       call("SetTransitionEffect3", "", {{"Value", ""}}), nullptr, "",
       [](Engine&, ProductionState& p) {
         // An empty Value is stored as it is, while the next row shows an unknown name being
         // refused.
         EXPECT_EQ(p.transitions[2].effect, "");
         EXPECT_TRUE(p.unsaved);
       }},
      {"SetTransitionEffect1 refuses what is no effect and keeps its own",
       call("SetTransitionEffect1", "", {{"Value", "NoSuchEffect"}}), nullptr,
       "Not a transition effect: NoSuchEffect (Fade, Zoom, Wipe, Slide, Fly, CrossZoom, FlyRotate, "
       "Cube, CubeZoom, VerticalWipe, VerticalSlide, Merge, WipeReverse, SlideReverse, "
       "VerticalWipeReverse, VerticalSlideReverse, BarnDoor, RollerDoor, AlphaFade, Cut, Stinger1 "
       "to Stinger8)",
       [](Engine&, ProductionState& p) { EXPECT_EQ(p.transitions[0].effect, "Fade"); }},
      {"SetTransitionEffect2 takes an effect in any letter case",
       call("SetTransitionEffect2", "", {{"Value", "barndoor"}}), nullptr, "",
       [](Engine&, ProductionState& p) { EXPECT_EQ(p.transitions[1].effect, "BarnDoor"); }},
      {"SetTransitionEffect4 takes a stinger",
       call("SetTransitionEffect4", "", {{"Value", "stinger7"}}), nullptr, "",
       [](Engine&, ProductionState& p) { EXPECT_EQ(p.transitions[3].effect, "Stinger7"); }},
      {"SetTransitionDuration4", call("SetTransitionDuration4", "", {{"Value", "750"}}), nullptr,
       "", [](Engine&, ProductionState& p) { EXPECT_EQ(p.transitions[3].duration, 750); }},
      {"SetTransitionDuration1 empty is 500", call("SetTransitionDuration1", "", {{"Value", ""}}),
       [](ProductionState& p) { p.transitions[0].duration = 2000; }, "",
       [](Engine&, ProductionState& p) { EXPECT_EQ(p.transitions[0].duration, 500); }},
      {"SetTransitionEffect2 on a production with fewer buttons",
       call("SetTransitionEffect2", "", {{"Value", "Cube"}}),
       [](ProductionState& p) { p.transitions.resize(1); }, "",
       [](Engine&, ProductionState& p) {
         // Setting button 2 on a list of one fills it up to four slots. ASSERT, because the next
         // line reads slot 1.
         ASSERT_EQ(p.transitions.size(), 4u);
         EXPECT_EQ(p.transitions[1].effect, "Cube");
       }},

      // Stingers.
      {"Stinger3 without Input runs to the Preview", call("Stinger3"),
       [](ProductionState& p) { p.overlaySettings[10].stingerInput = "s"; }, "",
       [](Engine& e, ProductionState&) {
         // Stinger n has its settings at index 7 + n, after the eight overlay channels: 3 is at
         // 10, 5 at 12. The run bears the stinger's name only if a stinger input is set there;
         // without one the call runs a 500 ms Fade.
         const auto* r = e.switcher().transitionOf(kMainMix);
         ASSERT_TRUE(r);
         EXPECT_EQ(r->effect, "Stinger3");
         EXPECT_EQ(r->stingerInput, "s");
         EXPECT_EQ(r->to, "b");
       }},
      {"Stinger3 of an unknown input runs nothing", call("Stinger3", "zzz"),
       [](ProductionState& p) { p.overlaySettings[10].stingerInput = "s"; }, "Input not found",
       mainIs(PA("b", "a"))},
      {"Stinger3 without a stinger input is a 500 ms Fade", call("Stinger3"), nullptr, "",
       run("Fade", 500, "b")},
      {"SetStingerGTInput5", call("SetStingerGTInput5", "c"), nullptr, "",
       [](Engine&, ProductionState& p) {
         EXPECT_EQ(p.overlaySettings[12].stingerInput, "c");
         EXPECT_TRUE(p.unsaved);
       }},
      {"SetStingerGTInput1 of an unknown input", call("SetStingerGTInput1", "zzz"), nullptr,
       "Input not found", nullptr},

      // Overlay channels.
      {"OverlayInput1In", call("OverlayInput1In", "c"), nullptr, "", channelIs(0, "in", "c")},
      {"OverlayInput1In without Input takes the Preview", call("OverlayInput1In"), nullptr, "",
       channelIs(0, "in", "b")},
      {"OverlayInput1In of an unknown input", call("OverlayInput1In", "zzz"), nullptr,
       "Input not found", channelIs(0, "off", std::nullopt)},
      {"OverlayInput3Out", call("OverlayInput3Out"),
       [](ProductionState& p) { onChannel(p, 2, "c", "on"); }, "", channelIs(2, "out", "c")},
      {"OverlayInput3Off", call("OverlayInput3Off"),
       [](ProductionState& p) { onChannel(p, 2, "c", "on"); }, "",
       channelIs(2, "off", std::nullopt)},
      {"OverlayInput5Last", call("OverlayInput5Last"),
       [](ProductionState& p) { p.overlays[4].lastInput = "a"; }, "", channelIs(4, "in", "a")},
      {"OverlayInput2 toggles the Preview out", call("OverlayInput2"),
       [](ProductionState& p) { onChannel(p, 1, "b", "on"); }, "", channelIs(1, "out", "b")},
      {"OverlayInput2 replaces another input by the Preview", call("OverlayInput2"),
       [](ProductionState& p) { onChannel(p, 1, "c", "on"); }, "", channelIs(1, "in", "b")},
      {"OverlayInput2 of an unknown input puts nothing on the overlay",
       call("OverlayInput2", "zzz"), nullptr, "Input not found", channelIs(1, "off", std::nullopt)},
      {"OverlayInput2 without Input or Preview goes out", call("OverlayInput2"),
       [](ProductionState& p) {
         // With neither Input nor Preview there is nothing to put on, so the toggle takes the
         // shown input c out.
         p.preview.reset();
         onChannel(p, 1, "c", "on");
       },
       "", channelIs(1, "out", "c")},
      {"OverlayInput4Zoom to picture in picture", call("OverlayInput4Zoom"), nullptr, "",
       [](Engine&, ProductionState& p) {
         EXPECT_EQ(p.overlaySettings[3].type, "PictureInPicture");
       }},
      {"OverlayInput4Zoom back to full screen", call("OverlayInput4Zoom"),
       [](ProductionState& p) { p.overlaySettings[3].type = "PictureInPicture"; }, "",
       [](Engine&, ProductionState& p) { EXPECT_EQ(p.overlaySettings[3].type, "Fullscreen"); }},
      {"OverlayInputAllOff", call("OverlayInputAllOff"),
       [](ProductionState& p) {
         onChannel(p, 0, "a", "on");
         onChannel(p, 8, "c", "on");
       },
       "",
       [](Engine&, ProductionState& p) {
         // Channel 1 starts to go out, while entry 8 lies behind the eight channels and is left
         // on.
         EXPECT_EQ(p.overlays[0].phase, "out");
         EXPECT_EQ(p.overlays[8].phase, "on");
       }},
      {"PreviewOverlayInput8", call("PreviewOverlayInput8", "c"), nullptr, "",
       [](Engine& e, ProductionState& p) {
         // Channel 8 is index 7. Previewing marks it in the switcher's overlays and leaves the
         // channel itself off.
         EXPECT_EQ(e.switcher().overlays().previewOverlays()[7], "c");
         EXPECT_EQ(p.overlays[7].phase, "off");
       }},
      {"PreviewOverlayInput1 of an unknown input", call("PreviewOverlayInput1", "zzz"), nullptr,
       "Input not found", nullptr},

      // Direct cut, fade to black, Quick Play and the fader.
      {"CutDirect", call("CutDirect", "c"), nullptr, "", mainIs(PA("b", "c"))},
      {"CutDirect of an unknown input", call("CutDirect", "zzz"), nullptr, "Input not found",
       mainIs(PA("b", "a"))},
      {"CutDirect without Input or Preview", call("CutDirect"),
       [](ProductionState& p) { p.preview.reset(); }, "Input not found", nullptr},
      {"Cut of an unknown input cuts nothing", call("Cut", "zzz"), nullptr, "Input not found",
       mainIs(PA("b", "a"))},
      {"CutDirect on a mix falls back to the main Preview", call("CutDirect", "", {{"Mix", "1"}}),
       nullptr, "",
       [](Engine& e, ProductionState&) {
         // The Mix input has no Preview of its own, so the main Preview b becomes its Active.
         EXPECT_EQ(e.switcher().previewAndActive("m"), PA(std::nullopt, "b"));
       }},
      {"FadeToBlack", call("FadeToBlack"), nullptr, "",
       [](Engine& e, ProductionState& p) {
         // The flag is true at once, with the ramp still running when the call returns.
         EXPECT_TRUE(p.fadeToBlack);
         EXPECT_TRUE(e.switcher().fadeToBlackRamp().active);
       }},
      {"QuickPlay", call("QuickPlay", "c"), nullptr, "", run("Fade", 1000, "c")},
      {"QuickPlay of an unknown input", call("QuickPlay", "zzz"), nullptr, "Input not found",
       nullptr},
      {"SetFader 128", call("SetFader", "", {{"Value", "128"}}), nullptr, "",
       [](Engine& e, ProductionState& p) {
         // The fader runs from 0 to 255, so 128 gives 128 / 255 = 0.502, seen both in the run and
         // in the production's tbar.
         const auto* r = e.switcher().transitionOf(kMainMix);
         ASSERT_TRUE(r);
         EXPECT_TRUE(r->manual);
         EXPECT_NEAR(r->position, 0.502, 0.001);
         EXPECT_NEAR(p.tbar, 0.502, 0.001);
       }},
      {"SetFader 255 completes", call("SetFader", "", {{"Value", "255"}}), nullptr, "",
       mainIs(PA("a", "b"))},
      {"SetFader 0 cancels a hand-driven run", call("SetFader", "", {{"Value", "0"}}), nullptr, "",
       mainIs(PA("b", "a"))},
      {"SetFader abc is refused and cancels no hand-driven run",
       call("SetFader", "", {{"Value", "abc"}}), nullptr, "Value is not a number: abc",
       [](Engine& e, ProductionState& p) {
         // The hand-driven run still stands at 0.4: had abc been read as 0, it would have been
         // cancelled as in the row before.
         const auto* r = e.switcher().transitionOf(kMainMix);
         ASSERT_TRUE(r);
         EXPECT_NEAR(r->position, 0.4, 0.001);
         EXPECT_EQ(p.active, "a");
       }},
      {"SetFader without a Preview", call("SetFader", "", {{"Value", "255"}}),
       [](ProductionState& p) { p.preview.reset(); }, "No Preview input for the fader to take",
       [](Engine& e, ProductionState& p) {
         // The call is refused without starting a run, so Active keeps a and no transition is left
         // behind.
         EXPECT_EQ(p.active, "a");
         EXPECT_TRUE(e.switcher().transitions().empty());
       }},
  };
  return list;
}

class TransitionFunctions : public test::SwitchingTest {};

TEST_F(TransitionFunctions, EveryFunctionAndEdge) {
  stingers::installAutomation();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The production is reset first and refilled below; runs are kept by the switcher and need
    // dropping on their own.
    test::resetProduction();
    engine.switcher().dropTransitions();
    engine.disposeAll();
    addInputs({"a", "b", "c", "s"});
    addMix("m");
    ProductionState& p = production();
    // Rows write into these settings by index, up to 12, and the last Stinger3 row needs entry 10
    // without a stinger input, so the defaults are put back for each row.
    p.overlaySettings = defaultProduction().overlaySettings;
    // Four slots with different effects and durations, so a result such as Wipe with 1200 ms
    // points to button 2.
    p.transitions = {TransitionSlot{"Fade", 500}, TransitionSlot{"Wipe", 1200},
                     TransitionSlot{"Zoom", 800}, TransitionSlot{"Cube", 900}};
    store().settings.options.quickPlayTransition = "Fade";
    store().settings.options.quickPlayDuration = 1000;
    setMain("b", "a");
    // The fader cases that cancel start from a hand-driven run.
    if (std::string(c.name).find("cancels") != std::string::npos)
      engine.switcher().setTbar(kMainMix, 0.4);
    // Runs after the common setup, so a row can undo part of it, such as clearing the Preview.
    if (c.setUp) c.setUp(p);
    // Stays empty when nothing is thrown, so the one comparison below covers success and failure.
    std::string error;
    try {
      EXPECT_EQ(engine.functions().execute(c.call), "");
    } catch (const ApiError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // Also run after a refused call, which is how the rows show that an unknown input left the
    // state alone.
    if (c.check) c.check(engine, production());
  }
}

TEST_F(TransitionFunctions, SetFaderAtTheEndSentAgainLeavesTheNewSourceOnAir) {
  addInputs({"a", "b"});
  setMain("b", "a");
  const FunctionCall full = call("SetFader", "", {{"Value", "255"}});
  engine.functions().execute(full);
  // The complete pull exchanged the two: a is now Preview and b Active. Were the next 255 taken,
  // it would put a back on air.
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  // A spent fader's positions take nothing, and say so.
  const std::string spent =
      "The fader completed a transition at its end: bring it back to 0 before the next one";
  // 200 is refused as well as 255: moving part of the way back does not free the fader.
  for (const char* value : {"255", "200", "255"}) {
    try {
      engine.functions().execute(call("SetFader", "", {{"Value", value}}));
      ADD_FAILURE() << "SetFader " << value << " answered as done";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), spent) << value;
    }
  }
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_TRUE(engine.switcher().transitions().empty());
  // The fader brought back to 0 and pulled again takes the next one.
  engine.functions().execute(call("SetFader", "", {{"Value", "0"}}));
  engine.functions().execute(full);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
}

// The operator's T-bar and each surface's callers are faders of their own:
// a pull that one of them spent leaves the others free to take the next.
TEST_F(TransitionFunctions, SetFaderTakesAfterAPullOfAnotherFader) {
  addInputs({"a", "b"});
  setMain("b", "a");
  engine.switcher().setTbar(kMainMix, 0.5);
  engine.switcher().setTbar(kMainMix, 1);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  // The completed pull puts the stored position back to 0, although the operator's fader still
  // counts as being at its end.
  EXPECT_EQ(production().tbar, 0);
  const FunctionCall full = call("SetFader", "", {{"Value", "255"}});
  // The origin tells the faders apart, so a TCP caller's first pull is taken although the T-bar is
  // spent.
  EXPECT_EQ(engine.functions().execute(full, CallOrigin::Tcp), "");
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  // The operator's own fader is still at its end; a local caller's is not.
  EXPECT_EQ(engine.switcher().setTbar(kMainMix, 1), Switcher::FaderMove::Spent);
  EXPECT_EQ(engine.functions().execute(full), "");
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  // TCP spent its fader with the pull above, and the local caller's pull in between has not freed
  // it.
  EXPECT_THROW(engine.functions().execute(full, CallOrigin::Tcp), ApiError);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
}

// A fader held half way while another completes the pull has spent it too:
// its next move starts nothing from there.
TEST_F(TransitionFunctions, AFaderThatDroveAPullAnotherCompletedIsSpent) {
  addInputs({"a", "b"});
  setMain("b", "a");
  engine.switcher().setTbar(kMainMix, 0.5);
  // The T-bar holds the run at 0.5 and OSC brings that same run to its end, which spends the T-bar
  // as well.
  engine.functions().execute(call("SetFader", "", {{"Value", "255"}}), CallOrigin::Osc);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_EQ(engine.switcher().setTbar(kMainMix, 0.6), Switcher::FaderMove::Spent);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  // Grabbing the T-bar anew frees it without a way back to 0, so the same 0.6 that was refused now
  // drives a run.
  engine.switcher().tbarGrabbed(kMainMix);
  EXPECT_EQ(engine.switcher().setTbar(kMainMix, 0.6), Switcher::FaderMove::Driven);
  EXPECT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
}

}  // namespace transition_function_cases
}  // namespace brv
