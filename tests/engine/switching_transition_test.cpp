// Switching on a mix context: cuts, timed transitions advanced frame by frame
// in virtual time, the T-bar, and the automation at either end of a switch.
#include <gtest/gtest.h>

#include "switching_fixture.h"

namespace brv {
namespace {

using Log = std::vector<std::string>;
using PA = Switcher::PreviewActive;

ListItem item(const std::string& path, bool enabled) {
  ListItem i;
  i.path = path;
  i.enabled = enabled;
  return i;
}

class SwitchingTransition : public test::SwitchingTest {
 protected:
  SwitchingTransition() {
    addInputs({"a", "b", "c"});
    setMain("b", "a");
  }
};

TEST_F(SwitchingTransition, CutSwapsPreviewAndProgramAtOnce) {
  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_TRUE(production().unsaved);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(takeLog(), (Log{"play b", "OnTransitionIn b", "OnTransitionOut a", "pause a"}));
  EXPECT_EQ(engine.switcher().programTally(), (std::set<std::string>{"b"}));

  // A cut to an input other than the Preview leaves the Preview alone.
  engine.switcher().cut(kMainMix, "c");
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "c"));
}

TEST_F(SwitchingTransition, CutsThatDoNothing) {
  // To the input already on program: no automation, no triggers.
  engine.switcher().cut(kMainMix, "a");
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_TRUE(takeLog().empty());

  // Without an input and without a Preview.
  setMain(std::nullopt, "a");
  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA(std::nullopt, "a"));
  EXPECT_TRUE(takeLog().empty());

  // On a mix key that is no mix context.
  engine.switcher().cut("b", "c");
  engine.switcher().transition("b", "Fade", 500, "c");
  engine.switcher().setTbar("b", 0.5);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(production().unsaved);
}

TEST_F(SwitchingTransition, TransitionsThatAreCuts) {
  struct Case {
    const char* effect;
    double duration;
  };
  const Case cases[] = {{"Cut", 500}, {"Fade", 0}, {"Wipe", -10}, {"Fade", std::nan("")}};
  for (const Case& c : cases) {
    setMain("b", "a");
    engine.switcher().transition(kMainMix, c.effect, c.duration, std::nullopt);
    EXPECT_TRUE(engine.switcher().transitions().empty()) << c.effect << " " << c.duration;
    EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b")) << c.effect << " " << c.duration;
  }
}

TEST_F(SwitchingTransition, FadeOf500MsRunsOver25FramesAt50Fps) {
  engine.switcher().transition(kMainMix, "Fade", 500, std::nullopt);
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).from, "a");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).to, "b");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Fade");
  EXPECT_TRUE(production().transitionActive);
  // Both ends are on program while it runs; the old input plays on.
  engine.switcher().computeTally();
  EXPECT_EQ(engine.switcher().programTally(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(takeLog(), (Log{"play b", "OnTransitionIn b", "OnTransitionOut a"}));

  int frames = 0;
  while (!engine.switcher().transitions().empty() && frames < 100) {
    const auto result = frame(20);
    ++frames;
    EXPECT_TRUE(result.changed);
    if (!engine.switcher().transitions().empty()) {
      EXPECT_DOUBLE_EQ(engine.switcher().transitions().at(kMainMix).position, frames * 20 / 500.0);
      EXPECT_DOUBLE_EQ(production().transitionProgress, frames * 20 / 500.0);
      EXPECT_EQ(production().active, "a");
    }
  }
  EXPECT_EQ(frames, 25);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_FALSE(production().transitionActive);
  EXPECT_EQ(production().transitionProgress, 0);
  EXPECT_EQ(takeLog(), (Log{"pause a"}));
  EXPECT_EQ(engine.switcher().programTally(), (std::set<std::string>{"b"}));
  // Idle frames change nothing.
  EXPECT_FALSE(frame(20).changed);
}

TEST_F(SwitchingTransition, DurationsBelowOneMillisecondCountAsOne) {
  engine.switcher().transition(kMainMix, "Fade", 0.25, std::nullopt);
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  frame(0.5);
  EXPECT_DOUBLE_EQ(engine.switcher().transitions().at(kMainMix).position, 0.5);
  frame(0.5);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(production().active, "b");
}

TEST_F(SwitchingTransition, SecondTransitionCompletesTheFirst) {
  engine.switcher().transition(kMainMix, "Fade", 500, std::nullopt);
  frame(200);
  takeLog();

  engine.switcher().transition(kMainMix, "Wipe", 1000, "c");
  // The first completed: Preview and Active swapped and its auto pause ran.
  EXPECT_EQ(production().preview, "a");
  EXPECT_EQ(takeLog(), (Log{"pause a", "play c", "OnTransitionIn c", "OnTransitionOut b"}));
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).from, "b");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).to, "c");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Wipe");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).position, 0);

  frame(999);
  EXPECT_EQ(production().active, "b");
  frame(1);
  // c was not the Preview, so the Preview stays.
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "c"));
  EXPECT_EQ(takeLog(), (Log{"pause b"}));
}

TEST_F(SwitchingTransition, CutDuringATransitionCompletesItFirst) {
  engine.switcher().transition(kMainMix, "Fade", 500, std::nullopt);
  engine.switcher().cut(kMainMix, std::nullopt);
  // The fade finished (b on program, a on Preview), then the cut took the
  // Preview back.
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_TRUE(engine.switcher().transitions().empty());
}

TEST_F(SwitchingTransition, PreviewChangedDuringATransitionStays) {
  engine.switcher().transition(kMainMix, "Fade", 500, std::nullopt);
  engine.switcher().previewInput("c", kMainMix);
  frame(500);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("c", "b"));
}

TEST_F(SwitchingTransition, TbarFromPointFourToZeroToOne) {
  engine.switcher().setTbar(kMainMix, 0.4);
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  const Switcher::RunningTransition& run = engine.switcher().transitions().at(kMainMix);
  EXPECT_TRUE(run.manual);
  EXPECT_DOUBLE_EQ(run.position, 0.4);
  EXPECT_EQ(run.effect, "Fade");
  EXPECT_EQ(run.duration, 0);
  EXPECT_TRUE(production().transitionActive);
  EXPECT_DOUBLE_EQ(production().transitionProgress, 0.4);
  EXPECT_DOUBLE_EQ(production().tbar, 0.4);
  EXPECT_FALSE(production().unsaved);
  EXPECT_EQ(takeLog(), (Log{"play b", "OnTransitionIn b", "OnTransitionOut a"}));

  // The frames leave a hand-driven run where the T-bar put it.
  frame(1000);
  EXPECT_DOUBLE_EQ(engine.switcher().transitions().at(kMainMix).position, 0.4);

  // Back to 0: dropped without completing and without end automation.
  engine.switcher().setTbar(kMainMix, 0);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_FALSE(production().transitionActive);
  EXPECT_EQ(production().transitionProgress, 0);
  EXPECT_EQ(production().tbar, 0);
  EXPECT_TRUE(takeLog().empty());

  engine.switcher().setTbar(kMainMix, 0.4);
  takeLog();
  engine.switcher().setTbar(kMainMix, 7);  // clamped to 1
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_EQ(production().tbar, 0);
  EXPECT_FALSE(production().transitionActive);
  EXPECT_EQ(takeLog(), (Log{"pause a"}));
}

TEST_F(SwitchingTransition, AFaderAtItsEndCompletesOneTransitionUntilItComesBack) {
  std::vector<std::string> onAir;
  const int listener = engine.switcher().addOnAirListener(
      [&onAir](const Switcher::OnAirChange& c) { onAir.push_back(c.to.value_or("")); });
  // A pull to the end and the moves that follow it there, or on the way back.
  for (double t : {0.3, 0.8, 1.0, 1.0, 1.0, 0.6, 1.0}) engine.switcher().setTbar(kMainMix, t);
  EXPECT_EQ(onAir, (std::vector<std::string>{"b"}));
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(production().tbar, 0);
  EXPECT_FALSE(production().transitionActive);

  // Back at 0 the next pull starts the next transition.
  engine.switcher().setTbar(kMainMix, 0);
  engine.switcher().setTbar(kMainMix, 1);
  EXPECT_EQ(onAir, (std::vector<std::string>{"b", "a"}));

  // A new grab of the T-bar counts as the fader having come back.
  engine.switcher().tbarGrabbed(kMainMix);
  engine.switcher().setTbar(kMainMix, 0.2);
  EXPECT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  engine.switcher().removeOnAirListener(listener);
}

TEST_F(SwitchingTransition, TbarWithoutPreviewOnlyMovesTheLever) {
  setMain(std::nullopt, "a");
  engine.switcher().setTbar(kMainMix, 0.3);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_DOUBLE_EQ(production().tbar, 0.3);
  EXPECT_FALSE(production().transitionActive);
}

TEST_F(SwitchingTransition, TbarTakesOverATimedTransition) {
  engine.switcher().transition(kMainMix, "Wipe", 1000, std::nullopt);
  frame(100);
  engine.switcher().setTbar(kMainMix, 0.6);
  EXPECT_TRUE(engine.switcher().transitions().at(kMainMix).manual);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Wipe");
  frame(2000);
  EXPECT_DOUBLE_EQ(engine.switcher().transitions().at(kMainMix).position, 0.6);
  engine.switcher().setTbar(kMainMix, 1);
  EXPECT_EQ(production().active, "b");
}

TEST_F(SwitchingTransition, TbarWithTriggersOffStillRunsTheAutomation) {
  store().settings.options.triggersOnTbar = false;
  input("b").autoRestart = true;
  engine.switcher().setTbar(kMainMix, 0.5);
  engine.switcher().setTbar(kMainMix, 1);
  EXPECT_EQ(takeLog(), (Log{"restart b", "play b", "pause a"}));
}

TEST_F(SwitchingTransition, AutoActionsOfInputsTakenToProgram) {
  InputState& b = input("b");
  b.autoRestart = true;
  b.list = ListState();
  b.list->autoPlayFirst = true;
  b.list->items = {item("x", false), item("y", true), item("z", true)};
  input("a").autoPause = false;

  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_EQ(takeLog(),
            (Log{"select b 1", "restart b", "play b", "OnTransitionIn b", "OnTransitionOut a"}));
  EXPECT_EQ(input("b").selectedIndex, 1);

  // Already running and already on the first enabled item: neither again.
  setMain("b", "a");
  engine.switcher().cut(kMainMix, "b");
  EXPECT_EQ(takeLog(), (Log{"restart b", "OnTransitionIn b", "OnTransitionOut a"}));

  // Without auto play, auto restart and auto pause only the triggers fire.
  InputState& c = input("c");
  c.autoPlay = false;
  input("b").autoPause = false;
  engine.switcher().cut(kMainMix, "c");
  EXPECT_EQ(takeLog(), (Log{"OnTransitionIn c", "OnTransitionOut b"}));
}

TEST_F(SwitchingTransition, AutoPauseSparesInputsStillOnProgram) {
  // a stays on program as a layer of b.
  input("b").layers[0].input = "a";
  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_EQ(takeLog(), (Log{"play b", "OnTransitionIn b", "OnTransitionOut a"}));

  // A virtual input is judged by its origin: v leaves, but its origin c is
  // on program.
  test::addInput("v", "v");
  input("v").virtualOf = "c";
  setMain("c", "v");
  engine.switcher().cut(kMainMix, std::nullopt);
  EXPECT_EQ(takeLog(), (Log{"play c", "OnTransitionIn c", "OnTransitionOut v"}));
}

TEST_F(SwitchingTransition, TriggerReenteringTheSameSwitchIsStopped) {
  int starts = 0;
  switching::automation().fireTrigger = [&](Engine& e, const std::string& key,
                                            const std::string& event) {
    if (event != "OnTransitionIn") return;
    ++starts;
    e.switcher().cut(kMainMix, key);
    e.switcher().transition(kMainMix, "Fade", 500, key);
  };
  engine.switcher().cut(kMainMix, "c");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "c"));
  EXPECT_FALSE(engine.switcher().switchStarting());

  // A switch made from the trigger of a running transition completes it
  // first, as any switch does; the same target is then already Active.
  starts = 0;
  engine.switcher().transition(kMainMix, "Fade", 500, "a");
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_FALSE(engine.switcher().switchStarting());
}

TEST_F(SwitchingTransition, MixContextsSwitchOnTheirOwnPair) {
  addMix("m");
  InputState& m = input("m");
  m.mix->preview = "c";
  m.mix->active = "a";
  // Mix number 2 reads the input's first mixAuto entry.
  input("c").mixAuto = {MixAuto{false, false, true, false}};
  input("a").mixAuto = {MixAuto{false, true, false, false}};

  engine.switcher().transition("m", "Fade", 100, std::nullopt);
  EXPECT_FALSE(production().transitionActive);
  frame(100);
  EXPECT_EQ(engine.switcher().previewAndActive("m"), PA("a", "c"));
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_EQ(takeLog(), (Log{"restart c", "OnTransitionIn c", "OnTransitionOut a"}));
}

TEST_F(SwitchingTransition, QuickPlayTransitionsOnTheMainMix) {
  store().settings.options.quickPlayTransition = "Zoom";
  store().settings.options.quickPlayDuration = 300;
  engine.switcher().quickPlay("c");
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Zoom");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).duration, 300);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).to, "c");
}

TEST_F(SwitchingTransition, StingerWithoutAStingerInputFallsBackToFade) {
  engine.switcher().transition(kMainMix, "Stinger3", 0, std::nullopt);
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Fade");
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).duration, 500);
}

TEST_F(SwitchingTransition, StingerRunsOverAnUnchangedProgram) {
  std::vector<std::string> released;
  auto& a = switching::automation();
  a.setUpStinger = [](Engine&, Switcher::RunningTransition& run) {
    run.stingerInput = "c";
    run.duration = 800;
    return true;
  };
  a.releaseStinger = [&](Engine&, const Switcher::RunningTransition& run) { released.push_back(run.stingerInput); };

  engine.switcher().transition(kMainMix, "Stinger1", 0, "a");
  ASSERT_EQ(engine.switcher().transitions().count(kMainMix), 1u);
  EXPECT_EQ(engine.switcher().transitions().at(kMainMix).effect, "Stinger1");
  engine.switcher().computeTally();
  EXPECT_EQ(engine.switcher().programTally(), (std::set<std::string>{"a", "c"}));
  frame(800);
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_EQ(released, (std::vector<std::string>{"c"}));
}

TEST_F(SwitchingTransition, ReplacingTheProductionForgetsRunningTransitions) {
  engine.switcher().transition(kMainMix, "Fade", 500, std::nullopt);
  takeLog();
  engine.disposeAll();
  EXPECT_TRUE(engine.switcher().transitions().empty());
  EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("b", "a"));
  EXPECT_TRUE(engine.switcher().audioFollowResetPending());
  EXPECT_TRUE(takeLog().empty());
}

// A fader spent in the last show is free in the next one: an open forgets
// it with the rest of the run-time state.
TEST_F(SwitchingTransition, ReplacingTheProductionFreesSpentFaders) {
  engine.switcher().setTbar(kMainMix, 1, "call:Tcp");
  ASSERT_EQ(engine.switcher().setTbar(kMainMix, 1, "call:Tcp"), Switcher::FaderMove::Spent);
  engine.disposeAll();
  EXPECT_EQ(engine.switcher().setTbar(kMainMix, 1, "call:Tcp"), Switcher::FaderMove::Driven);
}

}  // namespace
}  // namespace brv
