// Scoring rules and display texts of the sports.
#include <gtest/gtest.h>

#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_rules.h"

namespace brv::scoreboard {
namespace {

// Checks the scoring rules on plain ScoreParams values, without an engine or a stored input. The
// scoring tests start from a sport's default board, write the position just before the interesting
// point straight into its fields, and let addPoints, which changes the board in place, judge the
// next one. State therefore carries over from step to step until p is assigned a fresh board.
// Period labels and clock texts are checked from tables.
ScoreParams rulesBoard(const char* sport) { return defaultScoreParams(sport); }

TEST(ScoreRules, VolleyballSetsAndTheDecidingSet) {
  ScoreParams p = rulesBoard("Volleyball");
  p.home.score = p.away.score = 24;
  // Emptied so that the refill to 2 at the end of the set can be seen.
  p.home.timeouts = 0;
  addPoints(p, true, 1);
  EXPECT_EQ(p.home.score, 25);  // no two-point lead yet
  EXPECT_EQ(p.possession, "Home");
  addPoints(p, true, 1);
  // An ASSERT, because reading history[0] below needs the entry to exist.
  ASSERT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.history[0].home, 26);
  EXPECT_EQ(p.history[0].away, 24);
  EXPECT_EQ(p.home.score, 0);
  EXPECT_EQ(p.period, 2);
  EXPECT_EQ(p.home.sets, 1);
  EXPECT_EQ(p.home.timeouts, 2);

  // Fifth set at 2-2: 15 points with a lead of two win; then nothing more.
  p = rulesBoard("Volleyball");
  p.home.sets = p.away.sets = 2;
  p.period = 5;
  p.home.score = 14;
  p.away.score = 13;
  addPoints(p, true, 1);
  EXPECT_EQ(p.home.sets, 3);
  EXPECT_EQ(p.period, 5);  // stays on the deciding set
  // The won set cleared the score, so it reads 30 and not 45. Points still count after the match,
  // but they win no further set.
  addPoints(p, true, 30);
  EXPECT_EQ(p.home.score, 30);
  EXPECT_EQ(p.home.sets, 3);

  ScoreParams b = rulesBoard("Basketball");
  b.home.score = 2;
  // 2 - 3 would be -1; the score stops at 0.
  addPoints(b, true, -3);
  EXPECT_EQ(b.home.score, 0);
}

TEST(ScoreRules, TennisPointsGamesTiebreakAndMatch) {
  ScoreParams p = rulesBoard("Tennis");
  p.possession = "Home";
  // Points are stored as steps, 3 being "40", so 3-3 is deuce and 4-3 is advantage.
  p.home.points = p.away.points = 3;
  addPoints(p, true, 1);
  EXPECT_EQ(bigScore(p, true), "AD");
  EXPECT_EQ(bigScore(p, false), "40");
  // A point against the advantage takes it away: 4-3 becomes 3-3, not 4-4.
  addPoints(p, false, 1);
  EXPECT_EQ(p.home.points, 3);
  EXPECT_EQ(p.away.points, 3);
  // Both points are judged in turn within one call: the first gives the advantage, the second the
  // game, and the serve passes over.
  addPoints(p, true, 2);
  EXPECT_EQ(p.home.games, 1);
  EXPECT_EQ(p.home.points, 0);
  EXPECT_EQ(p.possession, "Away");
  // Removing points: AD, 40, 30 ... 0 and no lower.
  p.home.points = 4;
  addPoints(p, true, -1);
  EXPECT_EQ(p.home.points, 3);
  addPoints(p, true, -9);
  EXPECT_EQ(p.home.points, 0);

  // 6-5: the game wins the set 7-5.
  p = rulesBoard("Tennis");
  p.home.games = 6;
  p.away.games = 5;
  p.home.points = 3;
  addPoints(p, true, 1);
  ASSERT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.history[0].home, 7);
  EXPECT_EQ(p.history[0].away, 5);
  EXPECT_EQ(p.home.games, 0);
  EXPECT_EQ(p.period, 2);

  // 6-6: a tiebreak counted 1, 2, 3 ...; 7-6 is not enough, 8-6 is.
  p = rulesBoard("Tennis");
  p.home.games = p.away.games = 5;
  p.home.points = 3;
  addPoints(p, true, 1);  // 6-5
  // Home's game reset the points of both sides, so Away is put at 40-0 by hand.
  p.away.points = 3;
  addPoints(p, false, 1);  // 6-6
  EXPECT_TRUE(p.tiebreak);
  // 6-0 is one short of the seven points a tiebreak needs, so it goes on.
  addPoints(p, true, 6);
  p.away.points = 6;
  addPoints(p, true, 1);
  EXPECT_EQ(bigScore(p, true), "7");
  EXPECT_TRUE(p.tiebreak);
  p.away.points = 5;
  p.home.points = 7;
  addPoints(p, true, 1);
  EXPECT_FALSE(p.tiebreak);
  EXPECT_EQ(p.home.sets, 1);
  // The history holds the set in games, 7-6, not the points of the tiebreak.
  EXPECT_EQ(p.history.back().home, 7);
  EXPECT_EQ(p.history.back().away, 6);

  // Best of 3 after 2-0: points change nothing.
  p = rulesBoard("Tennis");
  p.home.sets = 2;
  // Unlike volleyball, a finished tennis match ignores the points altogether.
  addPoints(p, false, 3);
  EXPECT_EQ(p.away.points, 0);
}

TEST(ScoreRules, SwapTwiceRestores) {
  ScoreParams p = rulesBoard("Tennis");
  p.history = {{6, 4}};
  p.possession = "Home";
  p.home.sets = 1;
  // Comparing the whole record as JSON also covers the fields not checked one by one.
  const json before = p;
  swapSides(p);
  EXPECT_EQ(p.history[0].home, 4);
  EXPECT_EQ(p.home.name, "PLAYER TWO");
  EXPECT_EQ(p.possession, "Away");
  swapSides(p);
  EXPECT_EQ(json(p), before);
}

TEST(ScoreRules, MaxPeriodAndLabels) {
  struct MaxCase {
    const char* sport;
    int max;
  };
  // Naming the type of the first entry is enough for the list's element type to be deduced.
  for (const MaxCase& c : {MaxCase{"Basketball", 8}, {"Football", 5}, {"Ice Hockey", 5},
                           {"Handball", 6}, {"Generic", 6}, {"Volleyball", 5}, {"Tennis", 3},
                           {"Esports", 3}})
    EXPECT_EQ(maxPeriod(rulesBoard(c.sport)), c.max) << c.sport;

  struct LabelCase {
    const char* sport;
    int period;
    const char* full;
    const char* brief;
  };
  // Periods past the regular ones become extra time: basketball has four quarters, so 5 is the
  // first overtime and 6 is "OVERTIME 2". Period 0 is read as 1.
  for (const LabelCase& c : {LabelCase{"Basketball", 1, "1ST QUARTER", "Q1"},
                             {"Basketball", 5, "OVERTIME", "OT"},
                             {"Basketball", 6, "OVERTIME 2", "OT2"},
                             {"Football", 2, "2ND HALF", "2H"},
                             {"Football", 4, "EXTRA TIME 2", "ET2"},
                             {"Football", 5, "PENALTIES", "PEN"},
                             {"Ice Hockey", 3, "3RD PERIOD", "3RD"},
                             {"Ice Hockey", 4, "OVERTIME", "OT"},
                             {"Ice Hockey", 5, "SHOOTOUT", "SO"},
                             {"Handball", 4, "EXTRA TIME 2", "ET2"},
                             {"Volleyball", 3, "SET 3", "SET 3"},
                             {"Esports", 2, "MAP 2", "MAP 2"},
                             {"Generic", 0, "PERIOD 1", "P1"},
                             {"Generic", 4, "OVERTIME 2", "OT2"}}) {
    ScoreParams p = rulesBoard(c.sport);
    p.period = c.period;
    EXPECT_EQ(periodLabel(p, true), c.full) << c.sport << c.period;
    EXPECT_EQ(periodLabel(p, false), c.brief) << c.sport << c.period;
  }
  ScoreParams eleven = rulesBoard("Basketball");
  // With 30 regular periods, 11 and 21 are still quarters and not overtimes, which brings out the
  // endings "TH" and "ST".
  eleven.periods = 30;
  eleven.period = 11;
  EXPECT_EQ(periodLabel(eleven, true), "11TH QUARTER");
  eleven.period = 21;
  EXPECT_EQ(periodLabel(eleven, true), "21ST QUARTER");
}

TEST(ScoreRules, ClockTexts) {
  struct Case {
    double ms;
    bool down, tenths;
    const char* text;
  };
  // Counting down rounds up, so zero shows only when time is up: 59901 ms rounds to 60.0 s and
  // reads "1:00", while 59900 reads "59.9". Counting up rounds down, pads the minutes and never
  // wraps into hours: 6330 s is "105:30".
  for (const Case& c : {Case{600000, true, true, "10:00"}, {59950, true, true, "1:00"},
                        {59901, true, true, "1:00"}, {59900, true, true, "59.9"},
                        {4000, true, true, "4.0"}, {0, true, true, "0.0"},
                        {0.5, true, false, "0:01"}, {59999, false, false, "00:59"},
                        {6330000, false, false, "105:30"}, {-5, false, false, "00:00"}})
    EXPECT_EQ(fmtClock(c.ms, c.down, c.tenths), c.text) << c.ms;
  struct ShotCase {
    double ms;
    const char* text;
  };
  // Tenths appear only below 5000 ms and round up, so 4999 gives "5.0" but 5000 gives "5". Whole
  // seconds round up too: 23001 gives "24".
  for (const ShotCase& c : {ShotCase{4999, "5.0"}, {5000, "5"}, {-3, "0"}, {24000, "24"},
                            {100, "0.1"}, {23001, "24"}})
    EXPECT_EQ(fmtShot(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace brv::scoreboard
