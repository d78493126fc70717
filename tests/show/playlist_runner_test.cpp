// The playlist runner with its step timer driven by hand: order, loop,
// manual stepping, the automatic times and missing inputs.
#include "show_fixture.h"

namespace brv::playlist {
namespace {

// A step timer that fires only when told to.
class HandTimer : public FrameTimer {
 public:
  // Nothing waits here: the test reads the time from armed and calls fire. Neither stop nor fire
  // clears armed, so only active tells whether a step is due.
  void start(int ms) override {
    armed = ms;
    active = true;
  }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    // Cleared before the call, because the handler may start the timer for the next entry;
    // clearing it afterwards would undo that.
    active = false;
    onTimeout();
  }
  int armed = -1;
  bool active = false;
};

class PlayListTest : public test::ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    // The runner is shared between tests and owns the timer from here on; the raw pointer is valid
    // only while this timer stays set. A row left selected could change where a list begins.
    auto owned = std::make_unique<HandTimer>();
    timer = owned.get();
    runner().setTimer(std::move(owned));
    runner().selectedRow = -1;
  }
  static PlayListRunner& runner() { return PlayListRunner::get(); }
  // Fetched anew at each call, since a reference kept across a push_back to playLists could
  // dangle.
  PlayList& list() { return Store::get().production.playLists.at(0); }
  void entries(std::vector<PlayListItem> items) { list().items = std::move(items); }
  const OutputStatus& status() { return Store::get().production.outputStatus; }
  // The input on program, or the target of the transition under way.
  std::string onAir() {
    if (const auto* run = engine->switcher().transitionOf(kMainMix)) return run->to.value_or("");
    return Store::get().production.active.value_or("");
  }
  HandTimer* timer = nullptr;
};

TEST_F(PlayListTest, EntriesPlayInOrderThenTheRunnerStops) {
  entries({{keyOf(1), 2500}, {keyOf(2), 3000}, {keyOf(3), 1000}});
  list().transition = "Cut";
  run("StartPlayList");
  EXPECT_TRUE(status().playList);
  EXPECT_EQ(onAir(), keyOf(1));
  EXPECT_EQ(timer->armed, 2500);
  run("PreviousPlayListEntry");  // before the first: the first again
  EXPECT_EQ(runner().currentIndex, 0);
  timer->fire();
  EXPECT_EQ(onAir(), keyOf(2));
  EXPECT_EQ(timer->armed, 3000);
  timer->fire();
  EXPECT_EQ(status().playListIndex, 2);
  // Past the last entry the run ends. The status keeps the last index, 2, while the runner's own
  // index goes back to -1.
  timer->fire();
  EXPECT_FALSE(status().playList);
  EXPECT_EQ(status().playListIndex, 2);
  EXPECT_EQ(runner().currentIndex, -1);
  run("NextPlayListEntry");  // off: nothing
  EXPECT_FALSE(status().playList);
}

TEST_F(PlayListTest, LoopManualAndTheTransition) {
  entries({{keyOf(1), 1000}, {keyOf(2), 1000}, {keyOf(3), 1000}});
  list().loop = true;
  Store::get().production.transitions.resize(1);
  Store::get().production.transitions[0].effect = "Zoom";
  Store::get().production.transitions[0].duration = 700;
  run("StartPlayList");
  // An empty transition takes Transition 1 and ignores the list's duration.
  list().transitionDuration = 4000;
  const switching::RunningTransition* t = engine->switcher().transitionOf(kMainMix);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->effect, "Zoom");
  EXPECT_EQ(t->duration, 700);
  // With loop set the ends join: back from 0 gives 2, and the next step from 2 gives 0.
  run("PreviousPlayListEntry");
  EXPECT_EQ(runner().currentIndex, 2);
  timer->fire();
  EXPECT_EQ(runner().currentIndex, 0);

  list().manual = true;
  list().transition = "Wipe";
  // The Zoom has to go first, or transitionOf could still return it. Program gets another input
  // than the first entry's, so that the restart has a change to make.
  engine->switcher().dropTransitions();
  Store::get().production.active = keyOf(3);
  run("StartPlayList");  // restarts from the first entry
  EXPECT_FALSE(timer->active);
  t = engine->switcher().transitionOf(kMainMix);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->effect, "Wipe");
  // A transition named in the list runs for the list's duration, 4000, not for the 700 of
  // Transition 1.
  EXPECT_EQ(t->duration, 4000);
  run("NextPlayListEntry");
  EXPECT_EQ(runner().currentIndex, 1);
  EXPECT_FALSE(timer->active);
  run("StartStopPlayList");
  EXPECT_FALSE(status().playList);
  run("StartStopPlayList");
  EXPECT_TRUE(status().playList);
  run("StopPlayList");
  EXPECT_FALSE(status().playList);
}

TEST_F(PlayListTest, AutomaticTimesFollowTheInputsLength) {
  InputState clip;
  clip.duration = 60000;
  clip.markIn = 10000;
  // With an entry time of 0 the time runs from mark in to mark out. A mark out of 0 or past the
  // end means the end: 60000 - 10000 = 50000. A negative mark in counts as 0, an input with
  // neither length nor mark out gets 5000, and 400 is raised to 1000.
  const struct {
    double duration, markIn, markOut;
    double expected;
  } cases[] = {{60000, 10000, 0, 50000}, {60000, 10000, 70000, 50000}, {60000, 0, 20000, 20000},
               {0, 0, 0, 5000},          {400, 0, 0, 1000},            {0, -5, 3000, 3000}};
  for (const auto& c : cases) {
    InputState in;
    in.duration = c.duration;
    in.markIn = c.markIn;
    in.markOut = c.markOut;
    EXPECT_EQ(PlayListRunner::onAirMs({"x", 0}, in), c.expected) << c.duration << " " << c.markOut;
  }
  // An entry's own time wins; the clip's length and mark in would give 50000.
  EXPECT_EQ(PlayListRunner::onAirMs({"x", 2500}, clip), 2500);
}

TEST_F(PlayListTest, MissingInputsAreSkippedAndAWholeCycleOfThemStops) {
  entries({{"gone", 1000}, {keyOf(2), 1000}});
  list().manual = true;
  run("StartPlayList");
  EXPECT_EQ(timer->armed, 10);  // skipped at once, in manual mode too
  timer->fire();
  EXPECT_EQ(onAir(), keyOf(2));

  // Only the items are replaced, so manual stays on from above. The start and the two fires miss
  // one entry each, three misses for three entries. Without that limit a looping list of missing
  // inputs would step on without end.
  entries({{"gone", 1000}, {"lost", 1000}, {"4", 0}});
  list().loop = true;
  Store::get().production.transitions.resize(1);
  Store::get().production.transitions[0].effect = "Zoom";
  Store::get().production.transitions[0].duration = 700;
  run("StartPlayList");
  timer->fire();
  EXPECT_TRUE(status().playList);
  timer->fire();  // the third miss in a row ends the run
  EXPECT_FALSE(status().playList);
  EXPECT_FALSE(timer->active);
}

TEST_F(PlayListTest, SelectionBeginningAndSelectPlayList) {
  entries({{keyOf(1), 1000}, {keyOf(2), 1000}, {keyOf(3), 1000}});
  list().beginFromSelected = true;
  // No row is selected yet, so the start goes by the input on preview, the second entry. Once row
  // 2 is selected, it wins over the preview.
  Store::get().production.preview = keyOf(2);
  run("StartPlayList");
  EXPECT_EQ(runner().currentIndex, 1);
  runner().selectedRow = 2;
  run("StartPlayList");
  EXPECT_EQ(runner().currentIndex, 2);
  run("StopPlayList");

  PlayList second;
  second.name = "Évening News";
  Store::get().production.playLists.push_back(second);
  Store::get().production.unsaved = false;
  // Case is ignored for the ASCII letters, so NEWS matches News, but é does not match É.
  run("SelectPlayList", "Évening NEWS");
  EXPECT_EQ(failure("SelectPlayList", "évening news"), "PlayList not found: évening news");
  EXPECT_EQ(Store::get().production.selectedPlayList, 1);
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(failure("SelectPlayList", "Nope"), "PlayList not found: Nope");
  run("StartPlayList");  // the selected list is empty: nothing happens
  EXPECT_FALSE(status().playList);
}

// Starting a play list with nothing in it, and stopping or stepping one
// that does not play, change nothing and say so; a playing list acts.
TEST_F(PlayListTest, CallsWithNothingToPlayOrStepSaySo) {
  list().name = "Main";
  entries({});
  const std::string empty = "Nothing changed: the play list Main has no entries";
  const std::string idle = "Nothing changed: no play list is playing";
  const struct {
    const char* fn;
    const std::string& answer;
  } idleRows[] = {{"StartPlayList", empty},
                  {"StartStopPlayList", empty},
                  {"StopPlayList", idle},
                  {"NextPlayListEntry", idle},
                  {"PreviousPlayListEntry", idle}};
  for (const auto& r : idleRows) EXPECT_EQ(run(r.fn), r.answer) << r.fn;
  EXPECT_FALSE(status().playList);
  entries({{keyOf(1), 1000}, {keyOf(2), 1000}});
  // The order matters: next goes from 0 to 1 and previous back to 0, so the run does not pass its
  // end. After the stop the two toggles start and stop it again.
  for (const char* fn : {"StartPlayList", "NextPlayListEntry", "PreviousPlayListEntry",
                         "StopPlayList", "StartStopPlayList", "StartStopPlayList"})
    EXPECT_EQ(run(fn), "") << fn;
  EXPECT_FALSE(status().playList);
  Store::get().production.playLists.clear();
  EXPECT_EQ(run("StartPlayList"), "Nothing changed: there is no play list");
}

}  // namespace
}  // namespace brv::playlist
