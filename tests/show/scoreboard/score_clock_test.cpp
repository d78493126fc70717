// The scoreboard's clocks in virtual time: running, stopping by themselves,
// and continuing after the production is reopened.
#include "scoreboard_prompter_fixture.h"
#include "show/scoreboard/score_time.h"
#include "show/scoreboard/scoreboard_source.h"

namespace brv {
namespace {

using scoreboard::clockNow;
using scoreboard::defaultScoreParams;

class ScoreClockTest : public test::ScoreTest {
 protected:
  // The saved record reopened after `minutes` with the program closed.
  void reopenAfter(double minutes) {
    // Dropping the live clock first leaves syncRt nothing but the saved record to rebuild from, as
    // after a restart. The wall clock moves between the two calls, so the time away has to be
    // worked out from the saved start time.
    scoreboard::forgetScoreRts();
    clock->setWallMs(clock->wallMs() + static_cast<std::int64_t>(minutes * 60000));
    scoreboard::syncRt("sb", params("sb"));
  }
};

TEST_F(ScoreClockTest, ARunningClockSurvivesReopening) {
  addBoard("sb", defaultScoreParams("Basketball"));
  EXPECT_EQ(run("ScoreboardClockStart"), "");
  test::processPending();  // the start is written on the next turn
  const scoreboard::ScoreParams saved = params("sb");
  EXPECT_TRUE(saved.clockRunning);
  // The record holds the moment of the start and the value the clock had then, not a value that is
  // rewritten as it counts. Any later reading follows from these two and the present time.
  EXPECT_EQ(saved.clockStartedAt, static_cast<double>(test::kScoreNoon));
  EXPECT_EQ(saved.clockMs, 600000);

  reopenAfter(3);
  auto now = clockNow("sb");
  EXPECT_TRUE(now.running);
  // 600000 ms at the start less 3 minutes (180000 ms) gives 420000.
  EXPECT_DOUBLE_EQ(now.clockMs, 420000);
  EXPECT_DOUBLE_EQ(now.shotMs, 0);  // the shot clock ran out long ago

  reopenAfter(8);  // 11 minutes after the start
  // 11 minutes is more than the 10 on the clock, so the reading is held at 0 rather than going to
  // -60000. This holds before any tick has run.
  EXPECT_EQ(clockNow("sb").clockMs, 0);
  // The tick is what stops a clock that has run out. The pending events are processed next because
  // the stopped state is checked in the saved record as well as in the live clock.
  scoreboard::scoreTick("sb");
  test::processPending();
  now = clockNow("sb");
  EXPECT_FALSE(now.running);
  EXPECT_EQ(params("sb").clockMs, 0);
  EXPECT_FALSE(params("sb").clockRunning);
  EXPECT_EQ(params("sb").clockStartedAt, 0);
  // A clock at 0 does not start again.
  run("ScoreboardClockStart");
  EXPECT_FALSE(clockNow("sb").running);
}

// A show opened over a board of the same key, whose saved clock happens to
// have the live one's revision, goes on from its own saved clock.
TEST_F(ScoreClockTest, AShowOpenedOverABoardOfTheSameKeyTakesItsSavedClock) {
  addBoard("sb", defaultScoreParams("Basketball"));
  run("ScoreboardClockStart");
  test::processPending();
  // Read after the start has been written, so that the second show below can carry exactly the
  // live clock's revision. Equal revisions alone must not let the running clock, by then at
  // 595000, pass for the saved one at 240000.
  const int rev = params("sb").clockRev;
  advance(5000);
  ASSERT_TRUE(clockNow("sb").running);

  scoreboard::ScoreParams other = defaultScoreParams("Basketball");
  other.clockRev = rev;
  other.clockMs = 240000;
  other.clockRunning = false;
  other.clockStartedAt = 0;
  // Unlike reopenAfter, nothing here calls forgetScoreRts: the board is replaced under its key
  // while its clock was running.
  Store::get().production = ProductionState();
  addBoard("sb", other);
  scoreboard::ScoreboardSource opened(*Store::get().input("sb"));
  const auto now = clockNow("sb");
  EXPECT_FALSE(now.running);
  EXPECT_EQ(now.clockMs, 240000);
}

TEST_F(ScoreClockTest, HandballStopsAtTheEndOfTheHalfFootballDoesNot) {
  addBoard("sb", defaultScoreParams("Handball"));
  // A handball clock counts up: 29:50 plus 15 seconds would be 30:05 (1805000 ms), but the half
  // ends at 30:00 (1800000 ms).
  EXPECT_EQ(run("ScoreboardClockSet", "29:50"), "");
  run("ScoreboardClockStart");
  advance(15000);
  EXPECT_EQ(clockNow("sb").clockMs, 1800000);  // capped
  scoreboard::scoreTick("sb");
  test::processPending();
  EXPECT_FALSE(clockNow("sb").running);
  EXPECT_EQ(params("sb").clockMs, 1800000);
  // With the clock at the cap a start has no effect, so the period has to change first.
  run("ScoreboardClockStart");
  EXPECT_FALSE(clockNow("sb").running);
  // The next period lifts the cap.
  run("ScoreboardPeriodNext");
  run("ScoreboardClockStart");
  EXPECT_TRUE(clockNow("sb").running);

  addBoard("fb", defaultScoreParams("Football"));
  // The input is named from here on because two boards exist. 44:50 plus 20 seconds is 45:10, or
  // 2710000 ms, so a football clock runs on past 45 minutes into added time.
  run("ScoreboardClockSet", "44:50", "fb");
  run("ScoreboardClockStart", "", "fb");
  advance(20000);
  EXPECT_EQ(clockNow("fb").clockMs, 2710000);
  scoreboard::scoreTick("fb");
  test::processPending();
  EXPECT_TRUE(clockNow("fb").running);
}

TEST_F(ScoreClockTest, ShotClockRunningOutStopsTheGameClock) {
  addBoard("sb", defaultScoreParams("Basketball"));
  run("ScoreboardClockStart");
  // Exactly one full shot clock. The game clock loses the same 24 seconds, 600000 - 24000 =
  // 576000, and stops with it.
  advance(24000);
  scoreboard::scoreTick("sb");
  test::processPending();
  auto now = clockNow("sb");
  EXPECT_FALSE(now.running);
  EXPECT_EQ(now.clockMs, 576000);
  EXPECT_EQ(now.shotMs, 0);
  run("ScoreboardClockStart");  // the shot clock restarts full
  now = clockNow("sb");
  EXPECT_TRUE(now.running);
  EXPECT_EQ(now.shotMs, 24000);
}

TEST_F(ScoreClockTest, EditsLeaveARunningClockAlone) {
  addBoard("sb", defaultScoreParams("Basketball"));
  run("ScoreboardClockStart");
  test::processPending();
  // The revision marks changes to the clock only. A name or score edit that raised it could make
  // the running clock be taken up again from the record.
  const int rev = params("sb").clockRev;
  advance(5000);
  run("ScoreboardSetHomeName", "Reds");
  run("ScoreboardHomeAdd", "3");
  EXPECT_EQ(params("sb").clockRev, rev);
  EXPECT_EQ(clockNow("sb").clockMs, 595000);
  // clockSet while running counts on from the new value.
  run("ScoreboardClockSet", "5:00");
  // 5:00 is 300000 ms, and one more second of running leaves 299000.
  advance(1000);
  EXPECT_EQ(clockNow("sb").clockMs, 299000);
  EXPECT_TRUE(clockNow("sb").running);
  EXPECT_GT(params("sb").clockRev, rev);
}

TEST_F(ScoreClockTest, AdjustResetAndPeriods) {
  addBoard("sb", defaultScoreParams("Basketball"));
  // A value without a colon is read as seconds, so this sets 3000 ms. Taking 5 seconds off would
  // give -2000, which is held at 0.
  run("ScoreboardClockSet", "3");
  run("ScoreboardClockAdjust", "-5");
  EXPECT_EQ(clockNow("sb").clockMs, 0);
  run("ScoreboardClockReset");
  EXPECT_EQ(clockNow("sb").clockMs, 600000);

  run("ScoreboardHomeFoul", "4");
  // A signed value is added to the timeouts left: 5 - 3 = 2. The step to period 2 keeps that 2,
  // while the step to period 3 brings back the 5.
  run("ScoreboardAwayTimeout", "-3");
  run("ScoreboardPeriodNext");  // 1 -> 2: fouls reset
  EXPECT_EQ(params("sb").home.fouls, 0);
  EXPECT_EQ(params("sb").away.timeouts, 2);
  run("ScoreboardPeriodNext");  // 2 -> 3: the second half restores timeouts
  EXPECT_EQ(params("sb").away.timeouts, 5);
  // Ten steps from period 3 would reach 13, but the period stops at 8. Seven steps back from there
  // are then just enough to reach 1.
  for (int i = 0; i < 10; ++i) run("ScoreboardPeriodNext");
  EXPECT_EQ(params("sb").period, 8);
  // Moves the clock off its full value, so that the 600000 below shows that changing the period
  // also rewinds the clock.
  run("ScoreboardClockSet", "1:00");
  for (int i = 0; i < 7; ++i) run("ScoreboardPeriodPrevious");
  EXPECT_EQ(params("sb").period, 1);
  EXPECT_EQ(clockNow("sb").clockMs, 600000);

  addBoard("ih", defaultScoreParams("Ice Hockey"));
  // Ice hockey carries its fouls into the next period, unlike the basketball board above.
  run("ScoreboardHomeFoul", "2", "ih");
  run("ScoreboardPeriodNext", "", "ih");
  EXPECT_EQ(params("ih").home.fouls, 2);

  addBoard("vb", defaultScoreParams("Volleyball"));
  // The whole stored record is compared, so a start on a sport without a clock must write nothing
  // at all, not merely leave the clock stopped.
  const json before = Store::get().input("vb")->source.params.value();
  run("ScoreboardClockStart", "", "vb");
  test::processPending();
  EXPECT_FALSE(clockNow("vb").running);
  EXPECT_EQ(Store::get().input("vb")->source.params.value(), before);
}

TEST_F(ScoreClockTest, ChangingTheSportStopsTheClock) {
  addBoard("sb", defaultScoreParams("Basketball"));
  run("ScoreboardClockStart");
  // Leaves 540000 ms on the basketball clock. The new sport begins at its own full 20 minutes
  // (1200000 ms) instead of carrying that remainder over.
  advance(60000);
  EXPECT_EQ(run("ScoreboardSetSport", "hockey"), "");
  test::processPending();
  const auto now = clockNow("sb");
  EXPECT_FALSE(now.running);
  EXPECT_EQ(now.clockMs, 1200000);
  EXPECT_EQ(params("sb").sport, "Ice Hockey");
  EXPECT_FALSE(params("sb").clockRunning);
  EXPECT_EQ(params("sb").clockStartedAt, 0);
}

TEST_F(ScoreClockTest, GameResetStopsAndRewinds) {
  addBoard("sb", defaultScoreParams("Basketball"));
  // Score, period and clock are all moved off their defaults first, so each check after the reset
  // has something to undo.
  run("ScoreboardHomeAdd", "5");
  run("ScoreboardPeriodNext");
  run("ScoreboardClockStart");
  advance(3000);
  run("ScoreboardReset");
  const auto now = clockNow("sb");
  EXPECT_FALSE(now.running);
  EXPECT_EQ(now.clockMs, 600000);
  EXPECT_EQ(params("sb").home.score, 0);
  EXPECT_EQ(params("sb").period, 1);
  EXPECT_FALSE(params("sb").clockRunning);
}

}  // namespace
}  // namespace brv
