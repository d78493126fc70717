/*
 * Offers the scoreboard's operations as named functions and carries them out on the input a call
 * targets. scoreboardFunctionDefs makes one definition per table row; its handler passes the call
 * to scoreboardFunction, which reads Value, then either edits the saved record through editScore
 * or calls a clock operation. Values are read and refused with an ApiError before anything is
 * changed, so a bad Value leaves the board as it was. For functions that step a count, the handler
 * compares the record before and after and reports a call without effect.
 */
#include "show/scoreboard/score_functions.h"

#include "show/scoreboard/web_support.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/params.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/web_support.h"
#include "state/api_error.h"

namespace brv::scoreboard {

namespace {

struct Row {
  const char* name;
  const char* help;
};

// The one list of names: a row here both registers a function and makes isName accept it. A new
// row also needs a branch in scoreboardFunction, or its call does nothing and still returns true.
// "Home" within a name selects the home team, so it cannot be used loosely.
const Row kRows[] = {
    {"ScoreboardHomeAdd",
     "Scoreboard: add points to the home team (Value = points, default 1, negative allowed)"},
    {"ScoreboardAwayAdd",
     "Scoreboard: add points to the away team (Value = points, default 1, negative allowed)"},
    {"ScoreboardSetScore", "Scoreboard: set both scores (Value = home,away)"},
    {"ScoreboardClockStart", "Scoreboard: start the game clock"},
    {"ScoreboardClockStop", "Scoreboard: stop the game clock"},
    {"ScoreboardClockStartStop", "Scoreboard: start / stop the game clock"},
    {"ScoreboardClockReset", "Scoreboard: reset the game clock to the start of the period"},
    {"ScoreboardClockSet", "Scoreboard: set the game clock (Value = mm:ss)"},
    {"ScoreboardClockAdjust", "Scoreboard: adjust the game clock (Value = \u00b1 seconds)"},
    {"ScoreboardPeriodNext", "Scoreboard: next period / half / quarter / set"},
    {"ScoreboardPeriodPrevious", "Scoreboard: previous period"},
    {"ScoreboardShotClockReset", "Scoreboard: reset the shot clock (Value = seconds, default 24)"},
    {"ScoreboardPossession",
     "Scoreboard: possession arrow / serve (Value = Home, Away or None; empty toggles)"},
    {"ScoreboardSwap", "Scoreboard: swap home and away"},
    {"ScoreboardReset", "Scoreboard: reset the game (scores, period, clock, extras)"},
    {"ScoreboardHomeFoul", "Scoreboard: home team fouls (Value = \u00b1, default 1)"},
    {"ScoreboardAwayFoul", "Scoreboard: away team fouls (Value = \u00b1, default 1)"},
    {"ScoreboardHomeTimeout",
     "Scoreboard: home timeouts left (Value = \u00b1, default -1 = one timeout taken)"},
    {"ScoreboardAwayTimeout",
     "Scoreboard: away timeouts left (Value = \u00b1, default -1 = one timeout taken)"},
    {"ScoreboardHomePenalty",
     "Scoreboard: home penalties / suspensions (Value = \u00b1, default 1)"},
    {"ScoreboardAwayPenalty",
     "Scoreboard: away penalties / suspensions (Value = \u00b1, default 1)"},
    {"ScoreboardHomeSet", "Scoreboard: home wins the set / map (Value = -1 removes one)"},
    {"ScoreboardAwaySet", "Scoreboard: away wins the set / map (Value = -1 removes one)"},
    {"ScoreboardAddedTime", "Scoreboard: added time in minutes (Value = n or \u00b1n)"},
    {"ScoreboardSetSport",
     "Scoreboard: sport preset (Value = Generic, Football, Basketball, Ice Hockey, Volleyball, "
     "Tennis, Handball, Esports)"},
    {"ScoreboardSetLayout", "Scoreboard: layout (Value = Bug, Bar or Full)"},
    {"ScoreboardSetHomeName", "Scoreboard: home team name (Value = name[,short name])"},
    {"ScoreboardSetAwayName", "Scoreboard: away team name (Value = name[,short name])"},
    {"ScoreboardSetTitle", "Scoreboard: event title (Value = text)"},
};

// A double holds this limit exactly. As milliseconds it is a little under 25 days, the longest
// clock time accepted.
constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();

// A clock time, read whole as every function reads a time (mm:ss, hh:mm:ss
// or seconds): "1:30x" or "5abc" is no time.
double timeValue(const std::string& value) {
  const std::string t = trimLeft(value);
  if (t.empty()) throw ApiError("Value must be mm:ss");
  const std::optional<double> ms = readTimeValue(t);
  if (!ms || *ms > kIntMax) throw ApiError("Invalid time: " + value);
  return *ms;
}

// Seconds of a clock change, read whole as every function reads a number.
std::optional<double> secondsValue(const std::string& value) {
  const std::optional<double> s = readNumberValue(value);
  // The limit applies to the milliseconds the caller will make of it, so about 2,147,483 seconds
  // either way. An empty result leaves the wording of the error to the caller.
  if (!s || std::fabs(*s) * 1000 > kIntMax) return std::nullopt;
  return s;
}

// Adds in 64 bits, because a plain int sum could overflow before it is clamped. Counts stop at
// zero: 2 with -5 gives 0.
int addClamped(int a, int n) {
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + n, 0, 2147483647LL));
}

// Takes the first three letters or digits of the name in capitals and skips the rest: "F.C. 04"
// gives "FC0". Characters stored as surrogate pairs, such as emoji, do not count as letters. A
// name with none gives an empty short name, for which teamLabel falls back to the full one.
std::string shortNameOf(const std::string& name) {
  const QString upper = QString::fromStdString(trimLeft(name)).toUpper();
  QString out;
  for (const QChar c : upper) {
    if (out.size() >= 3) break;
    const ushort u = c.unicode();
    const bool ascii = u < 128;
    if (ascii ? ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
              : (c.isLetterOrNumber()))
      out += c;
  }
  return out.toStdString();
}

// Accepts a sport's name or label in any case, and two everyday names, but returns the name from
// the table, since the code compares sports by that exact spelling.
std::string sportOf(const std::string& value) {
  const std::string v = lowerAscii(trimLeft(value));
  std::string found;
  for (const SportDef& row : sports()) {
    if (v == lowerAscii(row.name) || v == lowerAscii(row.label) || (v == "soccer" && row.name == "Football") ||
        (v == "hockey" && row.name == "Ice Hockey"))
      found = row.name;
  }
  if (found.empty()) throw ApiError("Unknown sport: " + value);
  return found;
}

std::string layoutOf(const std::string& value) {
  const std::string v = lowerAscii(trimLeft(value));
  // Returns the list's own spelling, not the caller's: paintScoreboard compares the layout
  // exactly, and a stored "full" would be drawn as the bug.
  for (const std::string& l : SCORE_LAYOUTS)
    if (lowerAscii(l) == v) return l;
  if (v == "compact" || v == "bug") return "Bug";
  if (v == "bottom" || v == "bottom bar") return "Bar";
  if (v == "fullscreen" || v == "full screen") return "Full";
  throw ApiError("Layout must be Bug, Bar or Full");
}

std::string possessionOf(const std::string& value, const std::string& current) {
  const std::string v = lowerAscii(trimLeft(value));
  // Toggling never ends at None: Home becomes Away, and both Away and None become Home.
  if (v.empty() || v == "toggle") return current == "Home" ? "Away" : "Home";
  if (v == "home" || v == "1") return "Home";
  if (v == "away" || v == "2") return "Away";
  if (v == "none" || v == "off" || v == "0") return "None";
  throw ApiError("Value must be Home, Away or None");
}

// The functions that only step a count of the scoreboard by their Value.
bool countsOnly(const std::string& name) {
  // A function named here has its effect judged by comparing the saved record before and after the
  // call.
  for (const char* count :
       {"ScoreboardAddedTime", "ScoreboardHomeAdd", "ScoreboardAwayAdd", "ScoreboardHomeFoul",
        "ScoreboardAwayFoul", "ScoreboardHomeTimeout", "ScoreboardAwayTimeout",
        "ScoreboardHomePenalty", "ScoreboardAwayPenalty", "ScoreboardHomeSet", "ScoreboardAwaySet"})
    if (name == count) return true;
  return false;
}

bool isName(const std::string& name) {
  for (const Row& r : kRows)
    if (name == r.name) return true;
  return false;
}

}  // namespace

int intValue(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  // Read as every function's number is: whole, a point or a comma as the
  // decimal mark; a fraction is rounded to the count.
  const auto v = readNumberValue(text);
  if (!v) throw ApiError("Invalid value: " + text);
  const double r = std::round(*v);
  // Checked after rounding and before the cast, since converting a double outside the range of int
  // is undefined.
  if (std::fabs(r) > kIntMax) throw ApiError("Invalid value: " + text);
  return static_cast<int>(r);
}

// Splits at the first comma and leaves later ones in the second part; without a comma the second
// part is empty. A decimal comma cannot be used in a pair, as "1,5" reads as 1 and 5.
std::pair<std::string, std::string> pairValue(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return {trimLeft(text), {}};
  return {trimLeft(text.substr(0, comma)), trimLeft(text.substr(comma + 1))};
}

std::vector<FunctionDef> scoreboardFunctionDefs() {
  std::vector<FunctionDef> defs;
  for (const Row& r : kRows) {
    FunctionDef def;
    def.name = r.name;
    def.help = r.help;
    def.parameters = {"Input", "Value"};
    def.owner = "scoreboard";
    // The handler outlives this loop, so it captures its own copy of the name.
    const std::string name = r.name;
    def.handler = [name](Engine& engine, const CallArgs& args) {
      // A count that its Value leaves as it was (held at a bound, or a
      // fraction rounded away) changed nothing, and the caller is told so.
      if (!countsOnly(name)) {
        // Filled only by the clock start, stop and toggle functions; for the others it stays empty
        // and nothing is reported.
        std::string unchanged;
        scoreboardFunction(name, args.call, &unchanged);
        if (!unchanged.empty())
          engine.functions().setNothingMatched("Nothing changed: " + unchanged);
        return;
      }
      const std::string key = targetInput(args.call, "Scoreboard");
      // Taken before the call as JSON, so that the comparison covers every saved field without
      // listing them.
      const json before = scoreParams(key);
      scoreboardFunction(name, args.call);
      const ScoreParams after = scoreParams(key);
      if (json(after) != before) return;
      engine.functions().setNothingMatched(name == "ScoreboardAddedTime"
                                               ? "Nothing changed: the added time stays " +
                                                     std::to_string(after.addedTime) + " minutes"
                                               : "Nothing changed: " + name +
                                                     " leaves the scoreboard as it was");
    };
    defs.push_back(std::move(def));
  }
  return defs;
}

// Returns false for a name that is not in the table, before the target input is looked up, so a
// caller can try it with any function. Failures of a known function are thrown as ApiError.
// `unchanged` may be null; it receives the reason when a clock was already as asked.
bool scoreboardFunction(const std::string& name, const FunctionCall& call, std::string* unchanged) {
  if (name.rfind("Scoreboard", 0) != 0 || !isName(name)) return false;
  const std::string key = targetInput(call, "Scoreboard");
  const std::string value = call.get("Value");
  // Means something only for names that carry a side; the other branches do not read it.
  const bool home = name.find("Home") != std::string::npos;
  const auto edit = [&key](const std::function<void(ScoreParams&)>& change) {
    editScore(key, change, true);
  };

  if (name == "ScoreboardHomeAdd" || name == "ScoreboardAwayAdd") {
    // Read outside the edit, so that an invalid number throws before the record is touched.
    const int n = intValue(value, 1);
    edit([&](ScoreParams& p) { addPoints(p, home, n); });
  } else if (name == "ScoreboardSetScore") {
    const auto [a, b] = pairValue(value);
    if (a.empty() || b.empty()) throw ApiError("Value must be home,away");
    const int h = intValue(a, 0), w = intValue(b, 0);
    if (h < 0 || w < 0) throw ApiError("Scores cannot be negative");
    edit([&](ScoreParams& p) {
      // In tennis the two numbers are the games of the current set; the points are left as they
      // are.
      if (p.sport == "Tennis") {
        p.home.games = h;
        p.away.games = w;
      } else {
        p.home.score = h;
        p.away.score = w;
      }
    });
  } else if (name == "ScoreboardClockStart" || name == "ScoreboardClockStop" ||
             name == "ScoreboardClockStartStop") {
    // A clock that cannot start says why; one already as asked changed
    // nothing.
    bool cannot = false;
    const std::string why = name == "ScoreboardClockStart"  ? clockStart(key, &cannot)
                            : name == "ScoreboardClockStop" ? clockStop(key)
                                                            : clockToggle(key, &cannot);
    // A start that cannot act is an error for the caller, whereas a clock already in the wanted
    // state is just reported as no change.
    if (cannot) throw ApiError(why);
    if (unchanged) *unchanged = why;
  } else if (name == "ScoreboardClockReset") {
    clockReset(key);
  } else if (name == "ScoreboardClockSet") {
    clockSet(key, timeValue(value));
  } else if (name == "ScoreboardClockAdjust") {
    const auto s = secondsValue(value);
    if (!s) throw ApiError("Value must be \u00b1 seconds");
    clockAdjust(key, *s * 1000);
  } else if (name == "ScoreboardPeriodNext" || name == "ScoreboardPeriodPrevious") {
    periodStep(key, name == "ScoreboardPeriodNext" ? 1 : -1);
  } else if (name == "ScoreboardShotClockReset") {
    const std::string t = trimLeft(value);
    if (t.empty()) {
      // A negative value asks shotReset for the full length. That is why a negative number typed
      // by the caller is refused below: it would otherwise pass for this request.
      shotReset(key, -1);
    } else {
      const auto s = secondsValue(t);
      if (!s || *s < 0) throw ApiError("Value must be seconds");
      shotReset(key, *s * 1000);
    }
  } else if (name == "ScoreboardPossession") {
    // The current holder is needed because an empty Value toggles it.
    const std::string next = possessionOf(value, scoreParams(key).possession);
    edit([&](ScoreParams& p) { p.possession = next; });
  } else if (name == "ScoreboardSwap") {
    edit([](ScoreParams& p) { swapSides(p); });
  } else if (name == "ScoreboardReset") {
    scoreReset(key);
  } else if (name == "ScoreboardHomeFoul" || name == "ScoreboardAwayFoul") {
    const int n = intValue(value, 1);
    edit([&](ScoreParams& p) {
      Team& t = home ? p.home : p.away;
      t.fouls = addClamped(t.fouls, n);
    });
  } else if (name == "ScoreboardHomeTimeout" || name == "ScoreboardAwayTimeout") {
    // The default takes one timeout away, as the count is of those left; it stops at zero.
    const int n = intValue(value, -1);
    edit([&](ScoreParams& p) {
      Team& t = home ? p.home : p.away;
      t.timeouts = addClamped(t.timeouts, n);
    });
  } else if (name == "ScoreboardHomePenalty" || name == "ScoreboardAwayPenalty") {
    const int n = intValue(value, 1);
    edit([&](ScoreParams& p) {
      Team& t = home ? p.home : p.away;
      t.penalties = addClamped(t.penalties, n);
    });
  } else if (name == "ScoreboardHomeSet" || name == "ScoreboardAwaySet") {
    const int n = intValue(value, 1);
    edit([&](ScoreParams& p) {
      Team& t = home ? p.home : p.away;
      // Wins go through winSet one by one, so each is handled as a set really won. Zero or a
      // negative number only lowers the count and does not go through winSet.
      if (n >= 1) {
        // A match is never longer than its sets: more wins change nothing.
        for (int i = 0; i < n && i < 1000; ++i) winSet(p, home);
      } else {
        t.sets = addClamped(t.sets, n);
      }
    });
  } else if (name == "ScoreboardAddedTime") {
    const double v = relValue(value, scoreParams(key).addedTime, 0);
    // Rounded and clamped while still a double, so the cast cannot overflow: 120 is stored as 99.
    const double r = std::round(v);
    edit([&](ScoreParams& p) { p.addedTime = static_cast<int>(std::clamp(r, 0.0, 99.0)); });
  } else if (name == "ScoreboardSetSport") {
    // Resolved first, so an unknown sport throws while the clock is still running undisturbed.
    const std::string sport = sportOf(value);
    // A new sport starts with its clock stopped at the start of its first
    // period; a clock left running would jump by the time it had already run.
    clockHalt(key);
    // The running flag and both start instants are cleared after applySport, in the same edit, so
    // the record is never saved with the new sport and the old clock running.
    edit([&](ScoreParams& p) {
      applySport(p, sport);
      p.clockRunning = false;
      p.clockStartedAt = 0;
      p.shotStartedAt = 0;
    });
    // Must follow the edit, as it compares the run-time record with the state just saved.
    syncRt(key, scoreParams(key));
  } else if (name == "ScoreboardSetLayout") {
    const std::string layout = layoutOf(value);
    edit([&](ScoreParams& p) { p.layout = layout; });
  } else if (name == "ScoreboardSetHomeName" || name == "ScoreboardSetAwayName") {
    const auto [full, shortName] = pairValue(value);
    if (full.empty()) throw ApiError("Missing team name");
    edit([&](ScoreParams& p) {
      Team& t = home ? p.home : p.away;
      t.name = full;
      // A name given without a short form replaces the old short name too, so the board does not
      // keep the previous team's abbreviation.
      t.shortName = shortName.empty() ? shortNameOf(full) : shortName;
    });
  } else if (name == "ScoreboardSetTitle") {
    // The title is kept as typed. An empty one is allowed: it hides the title tab, and the full
    // panel shows the sport's name instead.
    edit([&](ScoreParams& p) { p.title = value; });
  }
  return true;
}

// Hands out the pointer itself by reference, so the same call both sets and reads it. It is null
// until set, and the engine is not owned here.
Engine*& scoreEngine() {
  static Engine* engine = nullptr;
  return engine;
}

}  // namespace brv::scoreboard
