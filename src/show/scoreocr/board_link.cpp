/*
 * Turns the readers' results into changes of a scoreboard input, addressed by its key. Most
 * setters build a text value and go through run(), which calls a named scoreboard function. Sets
 * and the period go through writeMember(), which replaces the input's params inside a store
 * update. Where a function wants a pair or a difference, the current record is read first through
 * paramsOf().
 */
#include "show/scoreocr/board_link.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "show/scoreocr/reading_rules.h"
#include "state/json_map.h"

namespace brv::ocr {

namespace {

using nlohmann::json;

// The result refers either to the store's own record or to one shared empty object, so callers
// need no null check. Since writeMember() replaces the record's contents, values needed from it
// are taken before the write.
const json& paramsOf(const std::string& key) {
  static const json empty = json::object();
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in || !in->source.params || !in->source.params->is_object()) return empty;
  return *in->source.params;
}

// A missing team, a team that is not an object or a missing member reads as 0, so a fresh board
// counts from zero.
int member(const json& params, const char* team, const char* name) {
  const auto t = params.find(team);
  if (t == params.end() || !t->is_object()) return 0;
  int out = 0;
  if (const auto v = t->find(name); v != t->end()) jsonConvert(*v, out);
  return out;
}

std::string text(const json& params, const char* name) {
  const auto v = params.find(name);
  return v != params.end() && v->is_string() ? v->get<std::string>() : std::string();
}

// Only a JSON number replaces the fallback; a number stored as text does not.
int number(const json& params, const char* name, int fallback) {
  int out = fallback;
  if (const auto v = params.find(name); v != params.end() && v->is_number()) jsonConvert(*v, out);
  return out;
}

void run(FunctionEngine& functions, const std::string& name, const std::string& key,
         const std::string& value) {
  FunctionCall call(name);
  call.set("Input", key);
  // An empty value leaves "Value" unset, which is how the clock start and stop calls are made.
  if (!value.empty()) call.set("Value", value);
  functions.tryExecute(call);
}

// Negative times become zero: 65250 gives "65.250" and -5 gives "0.000".
std::string seconds(double ms) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", std::max(ms, 0.0) / 1000.0);
  return buffer;
}

// The periods of the board's sport, as the scoreboard counts them.
int maxPeriodOf(const json& params) {
  const std::string sport = text(params, "sport");
  const int periods = number(params, "periods", 4);
  // With the default of 4 periods, Football allows 7 and a sport not named here 8; Volleyball and
  // Tennis count sets instead, so a best of 5 allows 5.
  if (sport == "Volleyball" || sport == "Tennis") return std::max(number(params, "bestOf", 3), 1);
  if (sport == "Football") return periods + 3;
  if (sport == "Ice Hockey") return periods + 2;
  return periods + 4;
}

// One member of the board's record written through the store.
void writeMember(const std::string& key, const std::function<void(json&)>& change) {
  Store& store = Store::get();
  store.update(
      [&](ProductionState&) {
        InputState* in = store.input(key);
        // The input is looked up inside the update, and a key that is gone or names another type
        // of input changes nothing.
        if (!in || in->type != "Scoreboard") return;
        json params = in->source.params && in->source.params->is_object() ? *in->source.params
                                                                          : json::object();
        // The change works on a copy, which then replaces the params; params that were absent or
        // not an object start as an empty object.
        change(params);
        in->source.params = std::move(params);
      },
      true);
}

}  // namespace

BoardClock boardClock(const std::string& key) {
  BoardClock board;
  // With no service installed the board keeps known = false, so its zero times are not to be taken
  // as a reading.
  const auto& service = MenuSources::gameClock();
  if (!service) return board;
  const GameClock clock = service(key);
  board.known = true;
  board.clockMs = clock.ms;
  board.shotMs = clock.shotMs;
  board.running = clock.running;
  return board;
}

void setBoardNumber(FunctionEngine& functions, const std::string& key, const std::string& field,
                    int n) {
  // Read before any call changes the record.
  const json& params = paramsOf(key);
  // A prefix test: whatever does not start with "Home" counts as away. "Period" does too, but its
  // branch does not use the team.
  const bool home = field.rfind("Home", 0) == 0;
  const char* team = home ? "home" : "away";
  // Fouls, timeouts and penalties are sent as the difference from the board's count: with 3 on the
  // board, a reading of 5 sends "2" and a reading of 2 sends "-1".
  const auto delta = [&](const char* name) { return std::to_string(n - member(params, team, name)); };
  if (field == "Home Score" || field == "Away Score") {
    const char* which = text(params, "sport") == "Tennis" ? "games" : "score";
    // The function takes both scores at once, home first, so the other team's current score is
    // sent back with the new one: away 7 against home 10 gives "10,7". In Tennis the games count
    // takes the place of the score.
    const int other = member(params, home ? "away" : "home", which);
    const std::string pair =
        home ? std::to_string(n) + "," + std::to_string(other) : std::to_string(other) + "," + std::to_string(n);
    run(functions, "ScoreboardSetScore", key, pair);
  } else if (field == "Home Fouls" || field == "Away Fouls") {
    run(functions, home ? "ScoreboardHomeFoul" : "ScoreboardAwayFoul", key, delta("fouls"));
  } else if (field == "Home Timeouts" || field == "Away Timeouts") {
    run(functions, home ? "ScoreboardHomeTimeout" : "ScoreboardAwayTimeout", key, delta("timeouts"));
  } else if (field == "Home Penalties" || field == "Away Penalties") {
    run(functions, home ? "ScoreboardHomePenalty" : "ScoreboardAwayPenalty", key,
        delta("penalties"));
  } else if (field == "Home Sets" || field == "Away Sets") {
    writeMember(key, [&](json& params) {
      json& t = params[team];
      if (!t.is_object()) t = json::object();
      t["sets"] = n;
    });
  } else if (field == "Period") {
    // Kept between 1 and the sport's maximum: 0 becomes 1, and 9 in a Football game of 4 periods
    // becomes 7. The limit is worked out before the write replaces the params.
    const int period = n <= 0 ? 1 : std::min(n, std::max(maxPeriodOf(params), 1));
    writeMember(key, [&](json& params) { params["period"] = period; });
  }
}

void setBoardName(FunctionEngine& functions, const std::string& key, bool home,
                  const std::string& name) {
  // The full name and its short form travel in one value, separated by a comma.
  run(functions, home ? "ScoreboardSetHomeName" : "ScoreboardSetAwayName", key,
      name + "," + shortNameOf(name));
}

void setBoardTitle(FunctionEngine& functions, const std::string& key, const std::string& title) {
  run(functions, "ScoreboardSetTitle", key, title);
}

void setBoardClock(FunctionEngine& functions, const std::string& key, double ms) {
  run(functions, "ScoreboardClockSet", key, seconds(ms));
}

void startBoardClock(FunctionEngine& functions, const std::string& key) {
  run(functions, "ScoreboardClockStart", key, {});
}

void stopBoardClock(FunctionEngine& functions, const std::string& key) {
  run(functions, "ScoreboardClockStop", key, {});
}

void resetBoardShot(FunctionEngine& functions, const std::string& key, double ms) {
  run(functions, "ScoreboardShotClockReset", key, seconds(ms));
}

}  // namespace brv::ocr
