// Fade to black and the timed volume fades, moved frame by frame in virtual
// time.
#include <gtest/gtest.h>

#include "switching_fixture.h"

namespace brv {
namespace {

using FadeKind = Switcher::FadeKind;

// The black level moves only when a frame runs: toggling flips the flag and starts a ramp, and
// each later frame call advances virtual time and writes the level reached. The volume fades
// further down work the same way, except that several can run at once, kept in a list in the order
// they were started.
class FadeToBlack : public test::SwitchingTest {
 protected:
  // With 500 ms, a 100 ms frame moves the level by 100 / 500 = 0.2.
  FadeToBlack() { store().settings.options.ftbDuration = 500; }
};

TEST_F(FadeToBlack, RampsDownAndBackUp) {
  engine.switcher().fadeToBlack();
  EXPECT_TRUE(production().fadeToBlack);
  EXPECT_FALSE(production().unsaved);
  // The flag turns at once, but the level waits for the first frame.
  EXPECT_EQ(production().fadeLevel, 0);

  const auto first = frame(100);
  EXPECT_TRUE(first.changed);
  EXPECT_TRUE(first.rebuildAudio);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 0.2);
  frame(400);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 1.0);
  EXPECT_FALSE(engine.switcher().fadeToBlackRamp().active);
  // The ramp is over: later frames leave the level alone.
  EXPECT_FALSE(frame(40).changed);

  engine.switcher().fadeToBlack();
  EXPECT_FALSE(production().fadeToBlack);
  frame(500);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 0.0);
}

// The way back starts at 0.5 and takes the full 500 ms again, not the 250 ms already used: after
// 250 ms the level is 0.25, and only after another 250 ms is it 0.
TEST_F(FadeToBlack, ToggleHalfwayReversesFromTheLevelReached) {
  engine.switcher().fadeToBlack();
  frame(250);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 0.5);
  engine.switcher().fadeToBlack();
  frame(250);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 0.25);
  frame(250);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 0.0);
  EXPECT_FALSE(engine.switcher().fadeToBlackRamp().active);
}

TEST_F(FadeToBlack, ZeroDurationReachesBlackOnTheNextFrame) {
  store().settings.options.ftbDuration = 0;
  engine.switcher().fadeToBlack();
  // A duration of 0 is held as 1 ms, so the 40 ms frame below is already past the end and the
  // level stops at 1.0.
  EXPECT_EQ(engine.switcher().fadeToBlackRamp().duration, 1);
  frame(40);
  EXPECT_DOUBLE_EQ(production().fadeLevel, 1.0);
}

class AudioFade : public test::SwitchingTest {
 protected:
  AudioFade() { addInputs({"a"}); }
};

TEST_F(AudioFade, EachKindMovesItsVolume) {
  struct Case {
    FadeKind kind;
    const char* key;
    // Returns a reference, so one accessor both sets the starting volume and reads the result.
    std::function<double&(ProductionState&)> volume;
  };
  const Case cases[] = {
      {FadeKind::Input, "a",
       [](ProductionState& p) -> double& { return p.inputs[0].audio.volume; }},
      {FadeKind::Master, "", [](ProductionState& p) -> double& { return p.audio.master.volume; }},
      {FadeKind::Headphones, "x",
       [](ProductionState& p) -> double& { return p.audio.headphonesVolume; }},
      {FadeKind::Bus, "C", [](ProductionState& p) -> double& { return p.audio.buses[2].volume; }},
      {FadeKind::Bus, "G", [](ProductionState& p) -> double& { return p.audio.buses[6].volume; }},
      // Only the capitals B to G select their bus; anything else is bus A.
      {FadeKind::Bus, "c", [](ProductionState& p) -> double& { return p.audio.buses[0].volume; }},
      {FadeKind::Bus, "H", [](ProductionState& p) -> double& { return p.audio.buses[0].volume; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Restored at the end of the loop, so one case's volume does not leak into the next.
    const ProductionState saved = production();
    c.volume(production()) = 80;
    engine.switcher().fade(c.kind, c.key, 20, 300);
    const auto result = frame(100);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.rebuildAudio);
    // A third of the way from 80 to 20: 80 - 60 * 100 / 300 = 60.
    EXPECT_DOUBLE_EQ(c.volume(production()), 60);
    // 350 ms in total, past the 300 ms end: the volume lands on the target without overshooting,
    // and the finished fade leaves the list.
    frame(250);
    EXPECT_DOUBLE_EQ(c.volume(production()), 20);
    EXPECT_TRUE(engine.switcher().fades().empty());
    EXPECT_FALSE(production().unsaved);
    production() = saved;
  }
}

TEST_F(AudioFade, TargetsAreClampedAndValuesRounded) {
  input("a").audio.volume = 0;
  engine.switcher().fade(FadeKind::Input, "a", 150, 300);
  EXPECT_EQ(engine.switcher().fades().at(0).target, 100);
  frame(1);
  // 100 / 300 = 0.333... written to two decimals.
  EXPECT_DOUBLE_EQ(input("a").audio.volume, 0.33);

  engine.switcher().fade(FadeKind::Master, "", -5, 300);
  // The input fade, 1 ms into its 300, is still at index 0, so the master fade is at index 1.
  EXPECT_EQ(engine.switcher().fades().at(1).target, 0);
}

TEST_F(AudioFade, ASecondFadeReplacesTheFirstFromWhereItStands) {
  engine.switcher().fade(FadeKind::Master, "", 0, 1000);
  engine.switcher().fade(FadeKind::Input, "a", 0, 1000);
  frame(500);
  EXPECT_DOUBLE_EQ(production().audio.master.volume, 50);
  engine.switcher().fade(FadeKind::Master, "", 100, 200);
  ASSERT_EQ(engine.switcher().fades().size(), 2u);
  // The untouched fade keeps its place ahead of the new one.
  EXPECT_EQ(engine.switcher().fades()[0].kind, FadeKind::Input);
  // The new fade starts from the 50 reached, not the original 100; half of its 200 ms then gives
  // 50 + 50 / 2 = 75.
  EXPECT_EQ(engine.switcher().fades()[1].from, 50);
  frame(100);
  EXPECT_DOUBLE_EQ(production().audio.master.volume, 75);
}

TEST_F(AudioFade, FadesOfRemovedInputsOrEmptyBusKeysWriteNothing) {
  engine.switcher().fade(FadeKind::Input, "gone", 50, 100);
  // A fade for an unknown input is still listed, starting from 0, and runs out its time.
  EXPECT_EQ(engine.switcher().fades().at(0).from, 0);
  engine.switcher().fade(FadeKind::Input, "a", 50, 100);
  engine.switcher().fade(FadeKind::Bus, "", 50, 100);
  // Takes the input away while its fade is running. The empty bus key must not fall back to bus A
  // as an unknown letter does, or the comparison below would differ.
  production().inputs.clear();
  const ProductionState before = production();
  frame(50);
  EXPECT_EQ(production(), before);
  frame(50);
  EXPECT_TRUE(engine.switcher().fades().empty());
}

TEST_F(AudioFade, ReplacingTheProductionStopsAllRamps) {
  engine.switcher().fade(FadeKind::Master, "", 0, 1000);
  engine.switcher().fadeToBlack();
  engine.disposeAll();
  EXPECT_TRUE(engine.switcher().fades().empty());
  EXPECT_FALSE(engine.switcher().fadeToBlackRamp().active);
  // A ramp left running would write its level or volume into the new production here.
  EXPECT_FALSE(frame(100).changed);
}

}  // namespace
}  // namespace brv
