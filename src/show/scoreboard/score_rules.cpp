/*
 * Applies the sports' scoring rules to a record and makes the texts shown for its periods, clocks
 * and scores. Scoring enters at addPoints: in tennis it goes on through winGame to winSet, in
 * volleyball straight to winSet, which moves the period on. The functions work on the record
 * passed in and keep nothing between calls. None of them changes the clock values, even when the
 * period advances.
 */
#include "show/scoreboard/score_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brv::scoreboard {

namespace {

bool decided(const ScoreParams& p) {
  // More than half the sets, by integer division: best of 3 needs 2, best of 5 needs 3.
  return p.home.sets > p.bestOf / 2 || p.away.sets > p.bestOf / 2;
}

const char* flipped(const std::string& possession) {
  if (possession == "Home") return "Away";
  if (possession == "Away") return "Home";
  // Null for "None" or any other text; callers then leave the possession as it is.
  return nullptr;
}

// Ends a tennis game and, where the count allows, the set. At 6-4 the set is won, 6-5 plays on,
// 7-5 wins and 6-6 starts a tiebreak, whose winner takes the set at 7-6.
void winGame(ScoreParams& p, bool home) {
  Team& q = home ? p.home : p.away;
  Team& r = home ? p.away : p.home;
  q.games += 1;
  q.points = r.points = 0;
  // Kept before the flag is cleared, because a won tiebreak ends the set whatever the game count.
  const bool wasTiebreak = p.tiebreak;
  p.tiebreak = false;
  if (const char* next = flipped(p.possession)) p.possession = next;
  const int g = q.games, o = r.games;
  if (g < 6) {
    if (wasTiebreak) winSet(p, home);
  } else if (g == 7) {
    winSet(p, home);
  } else if (g - o <= 1 && !wasTiebreak) {
    if (g == 6 && o == 6) p.tiebreak = true;
  } else {
    winSet(p, home);
  }
}

QString ordinal(int n) {
  const int h = n % 100, t = n % 10;
  const char* suffix = "TH";
  // 11, 12 and 13 keep TH, also as 111TH, while 21 becomes 21ST.
  if (h != 11 && h != 12 && h != 13) {
    if (t == 1) suffix = "ST";
    if (t == 2) suffix = "ND";
    if (t == 3) suffix = "RD";
  }
  return QString::number(n) + suffix;
}

}  // namespace

void addPoints(ScoreParams& p, bool home, int count) {
  if (count == 0) return;
  const SportDef& def = sportDef(p.sport);
  Team& q = home ? p.home : p.away;
  Team& r = home ? p.away : p.home;
  if (!def.tennis) {
    // Summed in 64 bits so a large count cannot overflow before the clamp.
    const long long sum = static_cast<long long>(q.score) + count;
    q.score = static_cast<int>(std::clamp<long long>(sum, 0, 2147483647LL));
    // A deduction stops here: it neither moves the serve nor takes back a set.
    if (count <= 0 || !def.volley) return;
    p.possession = home ? "Home" : "Away";
    if (decided(p)) return;
    // The last possible set has its own target: with best of 5, period 5 is won at 15-13, but
    // 15-14 plays on until a lead of two.
    const int target = p.period < p.bestOf ? p.setPoints : p.decidingSetPoints;
    if (q.score >= target && q.score - r.score >= 2) winSet(p, home);
    return;
  }
  if (count < 0) {
    // Widened before negating, since the negative of the smallest int does not fit an int. The
    // loop ends at zero points, so finished games are not taken back.
    for (int i = 0; i < -static_cast<long long>(count) && q.points > 0; ++i) {
      if (q.points >= 4)
        q.points = 3;
      else
        q.points -= 1;
    }
    return;
  }
  // One point at a time, as each may end a game, a set or the match and so change the rule for the
  // next.
  for (int i = 0; i < count; ++i) {
    if (decided(p)) break;  // nothing changes any more
    if (p.tiebreak) {
      q.points += 1;
      if (q.points >= 7 && q.points - r.points >= 2) winGame(p, home);
    } else if (q.points < 3) {
      q.points += 1;
    } else if (q.points == 3 && r.points >= 3) {
      if (r.points == 3)
        q.points = 4;
      else
        r.points = 3;
    } else {
      winGame(p, home);
    }
  }
}

void winSet(ScoreParams& p, bool home) {
  const SportDef& def = sportDef(p.sport);
  Team& q = home ? p.home : p.away;
  // Recorded before the counters are cleared below; sports other than tennis record the score.
  if (def.tennis)
    p.history.push_back({p.home.games, p.away.games});
  else
    p.history.push_back({p.home.score, p.away.score});
  q.sets += 1;
  p.home.games = p.away.games = 0;
  p.home.points = p.away.points = 0;
  p.tiebreak = false;
  if (!def.tennis) p.home.score = p.away.score = 0;
  if (def.volley) p.home.timeouts = p.away.timeouts = p.timeouts;
  // Tested after the set is counted, so a decided match stays on its last period.
  if (!decided(p)) p.period = std::min(p.period + 1, maxPeriod(p));
}

// Past sets and possession move with the teams, so each result stays with the side that earned it.
void swapSides(ScoreParams& p) {
  std::swap(p.home, p.away);
  for (SetResult& r : p.history) std::swap(r.home, r.away);
  if (const char* next = flipped(p.possession)) p.possession = next;
}

// Matches the labels below: Football's 2 halves allow ET1, ET2 and PEN, Ice Hockey's 3 periods
// allow OT and SO.
int maxPeriod(const ScoreParams& p) {
  if (sportDef(p.sport).sets) return std::max(p.bestOf, 1);
  if (p.sport == "Football") return p.periods + 3;
  if (p.sport == "Ice Hockey") return p.periods + 2;
  return p.periods + 4;
}

QString periodLabel(const ScoreParams& p, bool full) {
  const int n = std::max(p.period, 1);
  // The overtime number, below 1 in regular play: Basketball's period 6 of 4 gives 2, so "OT2".
  const int o = n - p.periods;
  const QString num = QString::number(n);
  const std::string& s = p.sport;
  if (s == "Volleyball" || s == "Tennis") return "SET " + num;
  if (s == "Esports") return "MAP " + num;
  if (s == "Basketball") {
    if (o < 1) return full ? ordinal(n) + " QUARTER" : "Q" + num;
    if (o == 1) return full ? "OVERTIME" : "OT";
    return full ? QString("OVERTIME %1").arg(o) : QString("OT%1").arg(o);
  }
  if (s == "Football") {
    if (o < 1) return full ? ordinal(n) + " HALF" : num + "H";
    if (o <= 2) return full ? QString("EXTRA TIME %1").arg(o) : QString("ET%1").arg(o);
    return full ? "PENALTIES" : "PEN";
  }
  if (s == "Handball") {
    if (o < 1) return full ? ordinal(n) + " HALF" : num + "H";
    return full ? QString("EXTRA TIME %1").arg(o) : QString("ET%1").arg(o);
  }
  if (s == "Ice Hockey") {
    if (o < 1) return full ? ordinal(n) + " PERIOD" : ordinal(n);
    if (o == 1) return full ? "OVERTIME" : "OT";
    return full ? "SHOOTOUT" : "SO";
  }
  if (o < 1) return full ? "PERIOD " + num : "P" + num;
  if (o == 1) return full ? "OVERTIME" : "OT";
  return full ? QString("OVERTIME %1").arg(o) : QString("OT%1").arg(o);
}

QString fmtClock(double ms, bool countDown, bool tenths) {
  // The upper bound keeps the casts to integer in range.
  const double x = std::isfinite(ms) ? std::clamp(ms, 0.0, 1e12) : 0.0;
  if (countDown && tenths && x < 60000) {
    // Rounds up so that zero shows only once time is out; the tiny offset stops floating-point
    // noise from adding a tenth.
    const long long t = static_cast<long long>(std::ceil(x / 100 - 0.000001));
    // 59950 ms rounds up to 600 tenths, which would otherwise read "60.0".
    if (t >= 600) return "1:00";
    return QString("%1.%2").arg(t / 10).arg(t % 10);
  }
  if (countDown) {
    const long long s = static_cast<long long>(std::ceil(x / 1000 - 0.000001));
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
  }
  // Elapsed time rounds down: 61999 ms reads "01:01". Minutes do not roll into hours, so 5400000
  // ms reads "90:00".
  const long long s = static_cast<long long>(std::floor(x / 1000 + 0.000001));
  return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

QString fmtShot(double ms) {
  const double x = std::isfinite(ms) ? std::clamp(ms, 0.0, 1e12) : 0.0;
  // Tenths only under five seconds and above zero: 4200 ms reads "4.2", 13200 ms "14" and an
  // expired clock "0".
  if (ms > 0 && ms < 5000) {
    const long long t = static_cast<long long>(std::ceil(x / 100 - 0.000001));
    return QString("%1.%2").arg(t / 10).arg(t % 10);
  }
  return QString::number(static_cast<long long>(std::ceil(x / 1000 - 0.000001)));
}

QString tennisPoints(int points) {
  static const char* labels[] = {"0", "15", "30", "40"};
  if (points < 0) return "0";
  if (points >= 4) return "AD";
  return labels[points];
}

QString bigScore(const ScoreParams& p, bool home) {
  const Team& t = home ? p.home : p.away;
  if (p.sport != "Tennis") return QString::number(t.score);
  // Tiebreak points are plain counts, so they bypass the 15/30/40 labels.
  if (p.tiebreak) return QString::number(t.points);
  return tennisPoints(t.points);
}

}  // namespace brv::scoreboard
