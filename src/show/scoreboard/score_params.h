// The scoreboard's record: everything a scoreboard input shows and every
// rule it follows, kept as a JSON object in the input's source params. Also
// the table of sport presets, the defaults of a new scoreboard and the clock
// values at the bounds of a period. Plain values; any thread.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv::scoreboard {

struct Team {
  std::string name = "HOME";
  std::string shortName = "HOM";
  std::string colour = "#C62828";
  std::string textColour = "#FFFFFF";
  std::string logo;
  int score = 0;
  int fouls = 0;
  int timeouts = 0;  // timeouts left
  int penalties = 0;
  int sets = 0;
  int games = 0;
  int points = 0;  // tennis: 0..3 = 0/15/30/40, 4 = advantage; tiebreak: plain count
};

// One completed set: the games (tennis) or points each side had.
struct SetResult {
  int home = 0;
  int away = 0;
};

struct ScoreParams {
  std::string sport = "Basketball";
  std::string layout = "Bug";
  std::string anim = "Flip";
  std::string title;
  std::string accent = "#F5B400";
  std::string font;
  double scale = 1.0;
  double x = 0;
  double y = 0;
  double opacity = 92;
  bool showClock = true;
  bool showPeriod = true;
  bool showExtras = true;
  bool showLogos = true;
  bool showTitle = true;
  Team home;
  Team away;
  int period = 1;
  int periods = 4;
  double clockMs = 600000;
  double lengthMs = 600000;
  double otLengthMs = 300000;
  bool countDown = true;
  int clockRev = 0;
  bool shotClock = true;
  double shotMs = 24000;
  double shotLengthMs = 24000;
  double shotShortMs = 14000;
  std::string possession = "None";
  int addedTime = 0;
  int timeouts = 5;  // the allowance per team
  int bestOf = 3;
  int setPoints = 25;
  int decidingSetPoints = 15;
  bool tiebreak = false;
  std::vector<SetResult> history;
  bool clockRunning = false;
  double clockStartedAt = 0;  // epoch ms of a saved running clock; 0 = none
  double shotStartedAt = 0;   // 0 = use clockStartedAt
};

void to_json(json& j, const Team& t);
void from_json(const json& j, Team& t);
void to_json(json& j, const ScoreParams& p);
// Lenient: reads only an object, key by key over the current values.
void from_json(const json& j, ScoreParams& p);

// A record read from a params value: the defaults, overlaid by the value
// when it is an object.
ScoreParams readScoreParams(const json& params);

struct SportDef {
  std::string name;
  std::string label;
  int periods = 2;
  double lengthMs = 0;
  double otLengthMs = 0;
  bool clock = false;
  bool countDown = false;
  bool tenths = false;
  bool stopAtPeriodEnd = false;
  bool shot = false;
  bool fouls = false;
  bool penalties = false;
  bool timeouts = false;
  bool sets = false;
  bool tennis = false;
  bool volley = false;
  bool added = false;
  int timeoutAllowance = 0;
  int bestOf = 3;
};

// The sport presets; the first row is the fallback of every lookup.
const std::vector<SportDef>& sports();
// The row whose name equals `name` exactly, else the first row.
const SportDef& sportDef(const std::string& name);

extern const std::vector<std::string> SCORE_LAYOUTS;  // "Bug", "Bar", "Full"
extern const std::vector<std::string> SCORE_ANIMS;    // "Flip", "Highlight", "None"
QString layoutLabel(const std::string& layout);

ScoreParams defaultScoreParams(const std::string& sport);
void applySport(ScoreParams& params, const std::string& sport);
void resetGame(ScoreParams& params);

// The game-clock value at the start of a period, and the value at which a
// counting-up clock reaches its end (-1: none).
double periodStartMs(const ScoreParams& p, int period);
double periodEndMs(const ScoreParams& p, int period);

}  // namespace brv::scoreboard
