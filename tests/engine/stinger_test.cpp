// Stinger runs in virtual time: slot look-up, lengths and their fallbacks,
// cut points in ms and frames, mattes, a second stinger, the fallback to a
// fade, and the stinger inputs started and released.
#include <gtest/gtest.h>

#include "engine/functions/stingers.h"
#include "switching_fixture.h"

namespace brv {
namespace {

// Runs stinger transitions on the main mix, with b in preview and a active, after hooking the
// stinger set-up and release functions into the switcher's automation. A test fills overlay slots,
// starts a transition and reads the running record the set-up produced: its inputs, layers, length
// and cut points. Time is virtual, so frame() or the clock moves a run to its cut or its end.
class Stingers : public test::SwitchingTest {
 protected:
  Stingers() {
    addInputs({"a", "b", "s1", "s2", "m"});
    setMain("b", "a");
    switching::Automation& slots = switching::automation();
    slots.setUpStinger = stingers::setUp;
    slots.releaseStinger = stingers::release;
  }
  OverlaySettings& slot(int n) { return production().overlaySettings[static_cast<size_t>(n + 7)]; }
  const switching::RunningTransition* run() { return engine.switcher().transitionOf(kMainMix); }
};

TEST(StingerSlots, SlotOfTheEffectName) {
  // The number in the name plus 7 gives the index, kept within 8 to 15. "Stinger3" gives 10,
  // "Stinger12" would give 19 and is held at 15, "Stinger-2" would give 5 and is raised to 8. A
  // missing number counts as the first slot, and text after the digits is ignored.
  const std::pair<const char*, int> cases[] = {{"Stinger", 8},   {"Stinger0", 8},  {"Stinger1", 8},
                                               {"Stinger3", 10}, {"Stinger7", 14}, {"Stinger8", 15},
                                               {"Stinger12", 15}, {"Stinger-2", 8}, {"Stinger2x", 9}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(stingers::slotOf(name), expected) << name;
}

TEST(StingerSlots, CutPoints) {
  struct Case {
    double cut;
    bool frames;
    double fps;
    double length;
    double expected;
  };
  // In milliseconds, a cut of 0 or less means half the length, so 3000 gives 1500. In frames the
  // number is taken as it stands: 12 at 25 fps is 480 ms, 0 stays 0 and -10 becomes -400. A frame
  // rate of 0 must still give a finite result.
  const Case cases[] = {{0, false, 25, 3000, 1500},  {700, false, 25, 3000, 700},
                        {-5, false, 25, 3000, 1500}, {12, true, 25, 3000, 480},
                        {0, true, 25, 3000, 0},      {-10, true, 25, 3000, -400},
                        {3, true, 0, 3000, 3000}};
  for (const Case& c : cases) {
    OverlaySettings s;
    s.stingerCutPoint = c.cut;
    s.stingerFrames = c.frames;
    EXPECT_DOUBLE_EQ(stingers::cutPoint(s, c.length, c.fps), c.expected) << c.cut << " " << c.frames;
  }
}

TEST_F(Stingers, LengthFallsBackToInputDurationThenEffectDurationThen1000) {
  struct Case {
    double inputDuration;
    double effectDuration;
    double expected;
  };
  // The first case sets both durations to show that the input's own one wins. No cut point is set,
  // so each run cuts halfway, at 2000, 350 and 500.
  for (const Case& c : {Case{4000, 700, 4000}, Case{0, 700, 700}, Case{0, 0, 1000}}) {
    input("s1").duration = c.inputDuration;
    slot(1).stingerInput = "s1";
    slot(1).effectDuration = c.effectDuration;
    engine.switcher().transition(kMainMix, "Stinger1", 0, std::nullopt);
    ASSERT_TRUE(run());
    EXPECT_EQ(run()->stingerInput, "s1");
    EXPECT_DOUBLE_EQ(run()->duration, c.expected);
    EXPECT_DOUBLE_EQ(run()->cutPoint, c.expected / 2);
    // Drops the run so that the next case starts with none under way.
    engine.switcher().setTransition(kMainMix, std::nullopt);
  }
}

TEST_F(Stingers, SlotWithoutInputBecomesAFade) {
  for (double requested : {0.0, 800.0}) {
    // Two ways to have no stinger: no input named at all, and a key that matches no input. Both
    // become a fade, of 500 ms when no length is asked for and otherwise of the length requested.
    slot(3).stingerInput = requested > 0 ? "removed" : std::optional<std::string>();
    engine.switcher().transition(kMainMix, "Stinger3", requested, std::nullopt);
    ASSERT_TRUE(run());
    EXPECT_EQ(run()->effect, "Fade");
    EXPECT_DOUBLE_EQ(run()->duration, requested > 0 ? requested : 500);
    EXPECT_TRUE(run()->stingerInput.empty());
    engine.switcher().setTransition(kMainMix, std::nullopt);
  }
}

TEST_F(Stingers, LayersMattesAndInputsStartedOnceAndReleasedAtTheirStart) {
  input("s1").duration = 2000;
  input("s2").duration = 1000;
  slot(2).stingerInput = "s1";
  slot(2).stingerMatte = "m";
  slot(2).matteChannel = "Luma";
  slot(2).matteInvert = true;
  slot(2).matteOver = true;
  slot(2).stingerCutPoint = 600;
  slot(2).displayUnderneath = true;
  // This is the number in the effect name, not the index: 5 leads to index 12, the slot the second
  // layer reports.
  slot(2).stingerAlso = 5;
  slot(5).stingerInput = "s2";
  // s1 now has two roles, yet must be started and released like any other input.
  slot(5).stingerMatte = "s1";  // serves as the first's stinger too
  engine.switcher().transition(kMainMix, "Stinger2", 0, std::nullopt);
  ASSERT_TRUE(run());
  ASSERT_EQ(run()->layers.size(), 2u);
  const switching::StingerLayer& first = run()->layers[0];
  EXPECT_EQ(first.input, "s1");
  EXPECT_EQ(first.matte, "m");
  // Luma together with inversion gives 3; the second layer, with neither set, gives 0.
  EXPECT_EQ(first.matteMode, 3u);
  EXPECT_TRUE(first.matteOver);
  EXPECT_TRUE(first.underneath);
  EXPECT_DOUBLE_EQ(first.cutPoint, 600);
  EXPECT_EQ(first.slot, 9);
  const switching::StingerLayer& second = run()->layers[1];
  EXPECT_EQ(second.input, "s2");
  EXPECT_EQ(second.matte, "s1");
  EXPECT_EQ(second.matteMode, 0u);
  EXPECT_DOUBLE_EQ(second.cutPoint, 500);  // half its own length
  EXPECT_EQ(second.slot, 12);
  EXPECT_TRUE(run()->underneath);
  // The first stinger's length sets the run's, not the second's 1000.
  EXPECT_DOUBLE_EQ(run()->duration, 2000);
  for (const char* key : {"s1", "m", "s2"}) EXPECT_EQ(input(key).state, "Running") << key;

  frame(2000);
  EXPECT_FALSE(run());
  EXPECT_EQ(production().active, "b");
  for (const char* key : {"s1", "m", "s2"}) EXPECT_EQ(input(key).state, "Paused") << key;
}

TEST_F(Stingers, AlsoNamingItselfPlaysOneLayer) {
  slot(4).stingerInput = "s1";
  // Followed blindly, this would add the same slot as a second layer.
  slot(4).stingerAlso = 4;
  engine.switcher().transition(kMainMix, "Stinger4", 0, std::nullopt);
  ASSERT_TRUE(run());
  EXPECT_EQ(run()->layers.size(), 1u);
}

TEST_F(Stingers, SecondSlotWithNeitherInputNorMatteAddsNoLayer) {
  slot(1).stingerInput = "s1";
  slot(1).stingerAlso = 2;
  engine.switcher().transition(kMainMix, "Stinger1", 0, std::nullopt);
  ASSERT_TRUE(run());
  EXPECT_EQ(run()->layers.size(), 1u);
  engine.switcher().setTransition(kMainMix, std::nullopt);
  // A matte alone is enough for a second layer, which then has no input.
  slot(2).stingerMatte = "m";
  engine.switcher().transition(kMainMix, "Stinger1", 0, std::nullopt);
  // The second layer appears although slot 2 still has no input.
  ASSERT_EQ(run()->layers.size(), 2u);
  EXPECT_EQ(run()->layers[1].input, "");
  EXPECT_EQ(run()->layers[1].matte, "m");
}

TEST_F(Stingers, RunsEvenWhenTheTargetIsAlreadyActive) {
  slot(1).stingerInput = "s1";
  // The target is given outright and equals the active input; the stinger is still played.
  engine.switcher().transition(kMainMix, "Stinger1", 0, std::string("a"));
  ASSERT_TRUE(run());
  EXPECT_EQ(run()->to, "a");
}

TEST_F(Stingers, PlanMarksCutPointsReached) {
  input("s1").duration = 1000;
  slot(1).stingerInput = "s1";
  slot(1).stingerCutPoint = 300;
  engine.switcher().transition(kMainMix, "Stinger1", 0, std::nullopt);
  FramePlan plan = engine.planner().nextFrame();
  ASSERT_TRUE(plan.main.transition);
  EXPECT_FALSE(plan.main.transition->cutReached);
  EXPECT_EQ(plan.main.transition->layers.at(0).slot, 8);
  clock->advance(300);
  // The cut counts as reached at exactly 300 ms, not only after it. The run lasts 1000 ms, so the
  // transition is still in the plan to be read.
  plan = engine.planner().nextFrame();
  EXPECT_TRUE(plan.main.transition->cutReached);
  EXPECT_TRUE(plan.main.transition->layers.at(0).reached);
}

}  // namespace
}  // namespace brv
