/*
 * Builds the JSON snapshot of one scoreboard: looks the input up by key, reads its record, hands
 * the record to the run-time clock and then reads the clock, so stored values and running times
 * describe one moment. Numbers go out raw beside ready-made display texts from the score rules,
 * which spares a client from knowing any sport's scoring. A key without an input gives an empty
 * object and leaves the clocks alone.
 */
#include "show/scoreboard/score_state.h"

#include "app/store.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"

namespace brv::scoreboard {

// The display text is computed from params and the home flag, not from team, so both must name the
// same side; otherwise one team's name would appear with the other's score.
json teamJson(const ScoreParams& params, const Team& team, bool home) {
  return json{{"name", team.name},
              {"short", team.shortName},
              {"colour", team.colour},
              {"textColour", team.textColour},
              {"score", team.score},
              {"display", bigScore(params, home).toStdString()},
              {"fouls", team.fouls},
              {"timeouts", team.timeouts},
              {"penalties", team.penalties},
              {"sets", team.sets},
              {"games", team.games},
              {"points", team.points}};
}

json scoreboardStateJson(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return json::object();
  const ScoreParams p = scoreParams(*in);
  // The clock state gets the record before it is read, so an edit made just before this call
  // already counts in the reading below.
  syncRt(key, p);
  const ClockReading now = clockNow(key);
  const SportDef& def = sportDef(p.sport);
  json history = json::array();
  // Finished sets become pairs, home first: sets of 25-20 and 18-25 give [[25,20],[18,25]].
  for (const SetResult& r : p.history) history.push_back(json::array({r.home, r.away}));
  json doc = json::object();
  doc["key"] = key;
  doc["number"] = in->number;
  doc["title"] = in->title;
  doc["sport"] = p.sport;
  doc["sportLabel"] = def.label;
  doc["layout"] = p.layout;
  doc["home"] = teamJson(p, p.home, true);
  doc["away"] = teamJson(p, p.away, false);
  doc["period"] = p.period;
  doc["periods"] = p.periods;
  doc["periodLabel"] = periodLabel(p, false).toStdString();
  doc["periodName"] = periodLabel(p, true).toStdString();
  doc["clock"] = {{"ms", now.clockMs},
                  {"running", now.running},
                  {"down", p.countDown},
                  {"text", fmtClock(now.clockMs, p.countDown, def.tenths).toStdString()},
                  {"enabled", def.clock},
                  {"tenths", def.tenths}};
  // The enabled flag here needs both the sport to have a shot clock and the record to have it
  // switched on, while the shot flag under features tells about the sport alone.
  doc["shot"] = {{"ms", now.shotMs},
                 {"enabled", def.shot && p.shotClock},
                 {"text", fmtShot(now.shotMs).toStdString()},
                 {"length", p.shotLengthMs},
                 {"short", p.shotShortMs}};
  doc["possession"] = p.possession;
  doc["addedTime"] = p.addedTime;
  doc["history"] = std::move(history);
  doc["tiebreak"] = p.tiebreak;
  doc["features"] = {{"fouls", def.fouls},   {"timeouts", def.timeouts}, {"penalties", def.penalties},
                     {"sets", def.sets},     {"tennis", def.tennis},     {"volley", def.volley},
                     {"added", def.added},   {"shot", def.shot},         {"clock", def.clock}};
  return doc;
}

}  // namespace brv::scoreboard
