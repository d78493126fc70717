// Overlay channel phases in virtual time: in, on, out and off with their
// automation and triggers, reversing out of "in", toggling, the last input,
// the auto-off time in milliseconds and frames, all off and the preview
// overlays.
#include <gtest/gtest.h>

#include "switching_fixture.h"

namespace brv {
namespace {

// Puts three inputs on the fixture's engine and reads the channels back from the production.
// channel() and settings() index the lists directly, so they need 0 to 15; the tests hand
// out-of-range indexes to channels() alone.
class OverlayChannels : public test::SwitchingTest {
 protected:
  OverlayChannels() { addInputs({"a", "b", "c"}); }
  switching::OverlayChannels& channels() { return engine.switcher().overlays(); }
  const OverlayState& channel(int i) { return production().overlays[static_cast<size_t>(i)]; }
  OverlaySettings& settings(int i) { return production().overlaySettings[static_cast<size_t>(i)]; }
  // "phase progress input" of a channel.
  std::string show(int i) {
    // Progress is rounded to two decimals and a missing input shows as "-", so one string compare
    // checks the phase, how far it got and who is on the channel.
    const OverlayState& s = channel(i);
    char progress[16];
    std::snprintf(progress, sizeof progress, "%.2f", s.progress);
    return s.phase + " " + progress + " " + s.input.value_or("-");
  }
};

// Channels 0 to 7 start with "Fade" and 8 to 15 with "Cut". The 500 ms duration is set on the
// "Cut" channels too, where it has no effect.
TEST_F(OverlayChannels, NewProductionHasSixteenChannelsOffWithStingerDefaults) {
  ASSERT_EQ(production().overlays.size(), 16u);
  ASSERT_EQ(production().overlaySettings.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(show(i), "off 0.00 -") << i;
    EXPECT_EQ(settings(i).effect, i < 8 ? "Fade" : "Cut") << i;
    EXPECT_EQ(settings(i).effectDuration, 500) << i;
  }
}

TEST_F(OverlayChannels, PhasesInOnOutOffWithTriggersAndAutomation) {
  input("a").autoRestart = true;
  input("a").autoPlay = true;
  input("a").autoPause = true;
  channels().in(0, "a");
  EXPECT_EQ(show(0), "in 0.00 a");
  EXPECT_EQ(channel(0).lastInput, "a");
  // The automation runs before the trigger, so whatever OnOverlayIn starts finds the input already
  // restarted and playing.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"restart a", "play a", "OnOverlayIn a"}));
  EXPECT_TRUE(engine.switcher().programTally().count("a"));
  // 250 of the 500 ms are half the fade, hence 0.50 below.
  EXPECT_TRUE(frame(250).changed);
  EXPECT_EQ(show(0), "in 0.50 a");
  frame(250);
  EXPECT_EQ(show(0), "on 1.00 a");
  EXPECT_DOUBLE_EQ(channels().timer(0).onSince, engine.now());
  frame(1000);
  EXPECT_EQ(show(0), "on 1.00 a");
  // "out" counts its own progress up from 0: 100 of 500 ms gives 0.20, and the remaining 400 ms
  // end it.
  channels().out(0);
  EXPECT_EQ(show(0), "out 0.00 a");
  frame(100);
  EXPECT_EQ(show(0), "out 0.20 a");
  frame(400);
  EXPECT_EQ(show(0), "off 0.00 -");
  // Going off clears the channel's input but keeps lastInput, which last() needs to bring it back.
  EXPECT_EQ(channel(0).lastInput, "a");
  EXPECT_FALSE(channels().timer(0).active);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"pause a", "OnOverlayOut a"}));
  EXPECT_FALSE(engine.switcher().programTally().count("a"));
}

TEST_F(OverlayChannels, CutEffectIsInstantBothWays) {
  settings(2).effect = "Cut";
  channels().in(2, "b");
  EXPECT_EQ(show(2), "on 1.00 b");
  channels().out(2);
  EXPECT_EQ(show(2), "off 0.00 -");
  // A zero duration also takes it out at once.
  settings(3).effectDuration = 0;
  channels().in(3, "b");
  EXPECT_EQ(show(3), "on 1.00 b");
  channels().out(3);
  EXPECT_EQ(show(3), "off 0.00 -");
}

TEST_F(OverlayChannels, OutDuringInLeavesFromWhereItStood) {
  settings(0).effectDuration = 1000;
  channels().in(0, "a");
  frame(300);
  EXPECT_EQ(show(0), "in 0.30 a");
  // Progress is mirrored so that the picture does not jump: 0.30 in becomes 0.70 out. The
  // remaining 0.30 of 1000 ms takes 300 ms, so it is still "out" after 299.
  channels().out(0);
  EXPECT_EQ(show(0), "out 0.70 a");
  frame(299);
  EXPECT_EQ(channel(0).phase, "out");
  frame(1);
  EXPECT_EQ(show(0), "off 0.00 -");
}

TEST_F(OverlayChannels, ToggleReplacesAnotherInputAndBringsBackAnOutgoingOne) {
  channels().in(1, "a");
  frame(500);
  takeLog();
  // Another input takes the channel over without an "out" phase: the old one's trigger fires
  // first, then the new one starts its "in" from 0.
  channels().toggle(1, "b");
  EXPECT_EQ(show(1), "in 0.00 b");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"OnOverlayOut a", "OnOverlayIn b"}));
  frame(500);
  channels().toggle(1, "b");
  EXPECT_EQ(show(1), "out 0.00 b");
  frame(200);
  // After 200 of 500 ms the "out" stands at 0.40, yet coming back starts "in" at 0.00. The
  // mirroring applies to out during in, not to this direction.
  channels().toggle(1, "b");
  EXPECT_EQ(show(1), "in 0.00 b");
}

// With no last input the call does nothing; while the channel is on it takes the input out, and
// once the channel is off it brings the same input back.
TEST_F(OverlayChannels, LastBringsBackTheLastInputOrDoesNothing) {
  channels().last(4);
  EXPECT_EQ(show(4), "off 0.00 -");
  channels().in(4, "c");
  frame(500);
  channels().last(4);
  EXPECT_EQ(channel(4).phase, "out");
  frame(500);
  EXPECT_EQ(show(4), "off 0.00 -");
  channels().last(4);
  EXPECT_EQ(show(4), "in 0.00 c");
}

TEST_F(OverlayChannels, AutoOffInMillisecondsAndInFrames) {
  struct Case {
    double duration;
    bool frames;
    double fps;
    double offAfter;  // ms after reaching "on"
  };
  // 50 frames at 25 fps are 50 / 25 * 1000 = 2000 ms. A rate of 0 counts as one frame a second, so
  // 30 frames last 30000 ms instead of dividing by zero.
  for (const Case& c : {Case{800, false, 25, 800}, Case{50, true, 25, 2000},
                        Case{30, true, 0, 30000}}) {
    SCOPED_TRACE(c.duration);
    engine.setFps(c.fps);
    settings(5).duration = c.duration;
    settings(5).durationFrames = c.frames;
    channels().in(5, "a");
    frame(500);
    ASSERT_EQ(channel(5).phase, "on");
    // The time runs from reaching "on", not from in(): the 500 ms fade before it is not counted.
    // One millisecond short, the channel must still be on.
    frame(c.offAfter - 1);
    EXPECT_EQ(channel(5).phase, "on");
    frame(1);
    EXPECT_EQ(channel(5).phase, "out");
    frame(500);
    EXPECT_EQ(channel(5).phase, "off");
  }
}

TEST_F(OverlayChannels, AllOffLeavesStingerChannelsAndIgnoresBadIndexes) {
  channels().in(0, "a");
  channels().in(7, "b");
  channels().in(9, "c");
  frame(500);
  channels().in(16, "a");
  channels().in(-1, "a");
  channels().allOff();
  EXPECT_EQ(channel(0).phase, "out");
  EXPECT_EQ(channel(7).phase, "out");
  EXPECT_EQ(show(9), "on 1.00 c");  // a stinger channel: "Cut", untouched
}

TEST_F(OverlayChannels, AutoPauseWaitsWhileTheInputIsStillOnProgram) {
  input("a").autoPause = true;
  setMain("b", "a");
  settings(0).effect = "Cut";
  channels().in(0, "a");
  takeLog();
  channels().off(0);
  // The trigger still fires, but there is no "pause a": pausing would freeze the picture that the
  // main output still shows.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"OnOverlayOut a"}));
}

TEST_F(OverlayChannels, PreviewOverlaysToggleAndFireNothing) {
  channels().preview(1, "b");
  EXPECT_EQ(channels().previewOverlays(),
            (std::vector<std::string>{"", "b", "", "", "", "", "", ""}));
  channels().preview(1, "b");
  EXPECT_EQ(channels().previewOverlays()[1], "");
  // The preview list has eight places, so 8 and -1 are ignored, although 8 is a valid index for a
  // real channel.
  channels().preview(8, "b");
  channels().preview(-1, "b");
  EXPECT_EQ(channels().previewOverlays(), std::vector<std::string>(8));
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(show(1), "off 0.00 -");
}

TEST_F(OverlayChannels, ReplacingTheProductionForgetsTimersAndPreviews) {
  channels().in(0, "a");
  channels().preview(0, "b");
  engine.disposeAll();
  EXPECT_FALSE(channels().timer(0).active);
  EXPECT_EQ(channels().previewOverlays()[0], "");
}

}  // namespace
}  // namespace brv
