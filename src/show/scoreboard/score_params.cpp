/*
 * Converts the scoreboard record to and from JSON, holds the table of sport presets and derives a
 * fresh game from a preset. A new record goes from defaultScoreParams through applySport, which
 * copies a preset's rules into it, to resetGame, which sets counters and clocks from those rules.
 * resetGame can also run alone and then keeps the rules as they stand. Period bounds are computed
 * from the record, not the preset, so changed lengths or period counts take effect at once.
 */
#include "show/scoreboard/score_params.h"

namespace brv::scoreboard {

// The JSON library finds this pair by argument type when `history` is converted. The header does
// not declare them, so they stay above the ScoreParams conversions.
void to_json(json& j, const SetResult& r) { j = json{{"home", r.home}, {"away", r.away}}; }
void from_json(const json& j, SetResult& r) {
  jsonGet(j, "home", r.home);
  jsonGet(j, "away", r.away);
}

// The keys must match those in from_json below letter for letter; a field added to only one of the
// two is lost when a record is saved and read back.
void to_json(json& j, const Team& t) {
  j = json::object();
  j["name"] = t.name;
  j["shortName"] = t.shortName;
  j["colour"] = t.colour;
  j["textColour"] = t.textColour;
  j["logo"] = t.logo;
  j["score"] = t.score;
  j["fouls"] = t.fouls;
  j["timeouts"] = t.timeouts;
  j["penalties"] = t.penalties;
  j["sets"] = t.sets;
  j["games"] = t.games;
  j["points"] = t.points;
}

void from_json(const json& j, Team& t) {
  jsonGet(j, "name", t.name);
  jsonGet(j, "shortName", t.shortName);
  jsonGet(j, "colour", t.colour);
  jsonGet(j, "textColour", t.textColour);
  jsonGet(j, "logo", t.logo);
  jsonGet(j, "score", t.score);
  jsonGet(j, "fouls", t.fouls);
  jsonGet(j, "timeouts", t.timeouts);
  jsonGet(j, "penalties", t.penalties);
  jsonGet(j, "sets", t.sets);
  jsonGet(j, "games", t.games);
  jsonGet(j, "points", t.points);
}

void to_json(json& j, const ScoreParams& p) {
  j = json::object();
  j["sport"] = p.sport;
  j["layout"] = p.layout;
  j["anim"] = p.anim;
  j["title"] = p.title;
  j["accent"] = p.accent;
  j["font"] = p.font;
  j["scale"] = p.scale;
  j["x"] = p.x;
  j["y"] = p.y;
  j["opacity"] = p.opacity;
  j["showClock"] = p.showClock;
  j["showPeriod"] = p.showPeriod;
  j["showExtras"] = p.showExtras;
  j["showLogos"] = p.showLogos;
  j["showTitle"] = p.showTitle;
  j["home"] = p.home;
  j["away"] = p.away;
  j["period"] = p.period;
  j["periods"] = p.periods;
  j["clockMs"] = p.clockMs;
  j["lengthMs"] = p.lengthMs;
  j["otLengthMs"] = p.otLengthMs;
  j["countDown"] = p.countDown;
  j["clockRev"] = p.clockRev;
  j["shotClock"] = p.shotClock;
  j["shotMs"] = p.shotMs;
  j["shotLengthMs"] = p.shotLengthMs;
  j["shotShortMs"] = p.shotShortMs;
  j["possession"] = p.possession;
  j["addedTime"] = p.addedTime;
  j["timeouts"] = p.timeouts;
  j["bestOf"] = p.bestOf;
  j["setPoints"] = p.setPoints;
  j["decidingSetPoints"] = p.decidingSetPoints;
  j["tiebreak"] = p.tiebreak;
  j["history"] = p.history;
  j["clockRunning"] = p.clockRunning;
  j["clockStartedAt"] = p.clockStartedAt;
  j["shotStartedAt"] = p.shotStartedAt;
}

void from_json(const json& j, ScoreParams& p) {
  // Anything but an object, null included, leaves `p` exactly as it was.
  if (!j.is_object()) return;
  jsonGet(j, "sport", p.sport);
  jsonGet(j, "layout", p.layout);
  jsonGet(j, "anim", p.anim);
  jsonGet(j, "title", p.title);
  jsonGet(j, "accent", p.accent);
  jsonGet(j, "font", p.font);
  jsonGet(j, "scale", p.scale);
  jsonGet(j, "x", p.x);
  jsonGet(j, "y", p.y);
  jsonGet(j, "opacity", p.opacity);
  jsonGet(j, "showClock", p.showClock);
  jsonGet(j, "showPeriod", p.showPeriod);
  jsonGet(j, "showExtras", p.showExtras);
  jsonGet(j, "showLogos", p.showLogos);
  jsonGet(j, "showTitle", p.showTitle);
  jsonGet(j, "home", p.home);
  jsonGet(j, "away", p.away);
  jsonGet(j, "period", p.period);
  jsonGet(j, "periods", p.periods);
  jsonGet(j, "clockMs", p.clockMs);
  jsonGet(j, "lengthMs", p.lengthMs);
  jsonGet(j, "otLengthMs", p.otLengthMs);
  jsonGet(j, "countDown", p.countDown);
  jsonGet(j, "clockRev", p.clockRev);
  jsonGet(j, "shotClock", p.shotClock);
  jsonGet(j, "shotMs", p.shotMs);
  jsonGet(j, "shotLengthMs", p.shotLengthMs);
  jsonGet(j, "shotShortMs", p.shotShortMs);
  jsonGet(j, "possession", p.possession);
  jsonGet(j, "addedTime", p.addedTime);
  jsonGet(j, "timeouts", p.timeouts);
  jsonGet(j, "bestOf", p.bestOf);
  jsonGet(j, "setPoints", p.setPoints);
  jsonGet(j, "decidingSetPoints", p.decidingSetPoints);
  jsonGet(j, "tiebreak", p.tiebreak);
  jsonGet(j, "history", p.history);
  jsonGet(j, "clockRunning", p.clockRunning);
  jsonGet(j, "clockStartedAt", p.clockStartedAt);
  jsonGet(j, "shotStartedAt", p.shotStartedAt);
}

// Missing keys get the struct's Basketball defaults, not the preset of the sport named: {"sport":
// "Tennis"} alone still reads as 4 periods with a shot clock. Only applySport copies a preset in.
ScoreParams readScoreParams(const json& params) {
  ScoreParams p;
  if (params.is_object()) from_json(params, p);
  return p;
}

const std::vector<SportDef>& sports() {
  // Built once, on first use, and never changed, so references returned by sportDef stay valid.
  // Rows are filled by position in the order of SportDef's fields; with twelve bools side by side
  // a swapped pair still compiles, so keep both orders in step.
  static const std::vector<SportDef> table = [] {
    // name, label, periods, length, overtime, clock, countDown, tenths,
    // stopAtPeriodEnd, shot, fouls, penalties, timeouts, sets, tennis,
    // volley, added, timeout allowance, best of
    return std::vector<SportDef>{
        {"Generic", "Generic", 2, 1200000, 300000, true, true, true, false, false, true, false,
         true, false, false, false, false, 3, 3},
        {"Football", "Football / Soccer", 2, 2700000, 900000, true, false, false, false, false,
         false, false, false, false, false, false, true, 0, 3},
        {"Basketball", "Basketball", 4, 600000, 300000, true, true, true, false, true, true, false,
         true, false, false, false, false, 5, 3},
        {"Ice Hockey", "Ice Hockey", 3, 1200000, 300000, true, true, true, false, false, false,
         true, true, false, false, false, false, 1, 3},
        {"Volleyball", "Volleyball", 5, 0, 0, false, false, false, false, false, false, false, true,
         true, false, true, false, 2, 5},
        {"Tennis", "Tennis", 3, 0, 0, false, false, false, false, false, false, false, false, true,
         true, false, false, 0, 3},
        {"Handball", "Handball", 2, 1800000, 300000, true, false, false, true, false, false, true,
         true, false, false, false, false, 3, 3},
        {"Esports", "Esports", 3, 0, 0, true, false, false, false, false, false, false, false, true,
         false, false, false, 0, 3},
    };
  }();
  return table;
}

// Case matters: "tennis" finds no row and gets Generic.
const SportDef& sportDef(const std::string& name) {
  for (const SportDef& row : sports())
    if (row.name == name) return row;
  return sports().front();
}

// The extern declarations in the header make these constants visible to other files; a plain
// namespace-scope const would be private to this one.
const std::vector<std::string> SCORE_LAYOUTS{"Bug", "Bar", "Full"};
const std::vector<std::string> SCORE_ANIMS{"Flip", "Highlight", "None"};

QString layoutLabel(const std::string& layout) {
  if (layout == "Bar") return "Bottom Bar";
  if (layout == "Full") return "Full Screen";
  // Also the answer for any unknown layout text.
  return "Compact Bug (top left)";
}

// The home side keeps Team's built-in names and colours unless the sport has its own. An unknown
// sport gives HOME and AWAY with the Generic preset.
ScoreParams defaultScoreParams(const std::string& sport) {
  ScoreParams p;
  p.home = Team{};
  p.away = Team{};
  p.away.name = "AWAY";
  p.away.shortName = "AWY";
  p.away.colour = "#1565C0";
  if (sport == "Tennis") {
    p.home.name = "PLAYER ONE";
    p.home.shortName = "ONE";
    p.away.name = "PLAYER TWO";
    p.away.shortName = "TWO";
  }
  if (sport == "Esports") {
    p.home.name = "TEAM BLUE";
    p.home.shortName = "BLU";
    p.home.colour = "#1E88E5";
    p.away.name = "TEAM RED";
    p.away.shortName = "RED";
    p.away.colour = "#E53935";
  }
  // Changes rules and counters only, so the names and colours set above survive.
  applySport(p, sport);
  // resetGame, reached through applySport, has just raised this to 1; a new record starts at 0.
  p.clockRev = 0;
  return p;
}

void applySport(ScoreParams& p, const std::string& name) {
  const SportDef& def = sportDef(name);
  // Stores the row's name rather than the caller's, so an unknown sport is recorded as Generic.
  p.sport = def.name;
  p.bestOf = def.bestOf;
  // In set sports a period is a set, so the count follows bestOf: 5 for Volleyball, 3 for Tennis.
  p.periods = def.sets ? def.bestOf : def.periods;
  p.lengthMs = def.lengthMs;
  p.otLengthMs = def.otLengthMs;
  p.countDown = def.countDown;
  p.shotClock = def.shot;
  p.shotLengthMs = 24000;
  p.shotShortMs = 14000;
  p.timeouts = def.timeoutAllowance;
  p.setPoints = 25;
  p.decidingSetPoints = 15;
  // Esports has a clock in its row but starts with it hidden.
  p.showClock = def.clock && name != "Esports";
  // Has to come last: it derives the timeouts, game clock and shot clock from the fields set
  // above.
  resetGame(p);
}

// Clears the play but keeps rules, names and look. clockRunning and the two start stamps are not
// touched here.
void resetGame(ScoreParams& p) {
  for (Team* t : {&p.home, &p.away}) {
    t->score = t->fouls = t->penalties = t->sets = t->games = t->points = 0;
    // Refilled rather than zeroed, since this counter holds what is left.
    t->timeouts = p.timeouts;
  }
  p.period = 1;
  p.history.clear();
  p.tiebreak = false;
  p.possession = "None";
  p.addedTime = 0;
  p.clockMs = periodStartMs(p, 1);
  p.shotMs = p.shotLengthMs;
  p.clockRev += 1;
}

// Periods count from 1. A counting-up clock runs on across periods: with Football's 2 x 2700000 ms
// and 900000 ms of extra time, period 2 starts at 2700000, period 3 at 5400000 and period 4 at
// 6300000.
double periodStartMs(const ScoreParams& p, int n) {
  // Counting down, each period starts afresh from its full length; Basketball's period 5 is past
  // its 4 periods and gets 300000.
  if (p.countDown) return n > p.periods ? p.otLengthMs : p.lengthMs;
  if (p.lengthMs <= 0) return 0;
  if (n <= p.periods) return p.lengthMs * (n - 1);
  return p.periods * p.lengthMs + p.otLengthMs * (n - p.periods - 1);
}

// For a counting-up clock the end of period n equals the start of n + 1: Football's period 3 ends
// at 5400000 + 900000 = 6300000. Counting down or without a length there is no such bound, hence
// -1.
double periodEndMs(const ScoreParams& p, int n) {
  if (p.countDown || p.lengthMs <= 0) return -1;
  if (n <= p.periods) return p.lengthMs * n;
  return p.periods * p.lengthMs + p.otLengthMs * (n - p.periods);
}

}  // namespace brv::scoreboard
