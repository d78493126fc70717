// The scoring rules of the sports (plain scores, rally-scored sets, tennis
// points, games, tiebreaks and sets) as operations on a record, and the
// texts shown for periods, clocks and scores. Pure functions; any thread.
#pragma once

#include <QString>

#include "show/scoreboard/score_params.h"

namespace brv::scoreboard {

// Adds (count > 0) or removes (count < 0) points of one side.
void addPoints(ScoreParams& p, bool home, int count);
void winSet(ScoreParams& p, bool home);
void swapSides(ScoreParams& p);
int maxPeriod(const ScoreParams& p);
// "1ST QUARTER" (full) or "Q1".
QString periodLabel(const ScoreParams& p, bool full);
QString fmtClock(double ms, bool countDown, bool tenths);
QString fmtShot(double ms);
// The text of a side's score box.
QString bigScore(const ScoreParams& p, bool home);
// "0", "15", "30", "40", "AD".
QString tennisPoints(int points);

}  // namespace brv::scoreboard
