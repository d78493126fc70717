/*
 * Connects the scoreboard to the running engine and takes it off again. Start-up binds the clocks
 * and the task poster first, then registers the input type, functions and route, fills in missing
 * params and reloads the scoreboards already present. Two providers give the menus score and clock
 * values by key. Shutdown clears the hooks that hold the engine pointer, so none of them is called
 * once the engine is gone.
 */
#include "show/scoreboard/scoreboard_module.h"

#include <QMetaObject>

#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "net/http/route_registry.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_functions.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/score_time.h"
#include "show/scoreboard/score_web.h"
#include "show/scoreboard/scoreboard_source.h"

namespace brv::scoreboard {

namespace {

// Kept so that shutdown can end the subscription.
QMetaObject::Connection gScoreSeeding;

bool scoreboardNeedsParams(const InputState& in) {
  return in.type == "Scoreboard" &&
         (!in.source.params || !in.source.params->is_object() || in.source.params->empty());
}

}  // namespace

// Keys are collected first and the store is updated only when some input needs it. That also ends
// the recursion: the update raises a change that calls this again, and the second pass finds
// nothing to do.
void seedParams() {
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (scoreboardNeedsParams(in)) keys.push_back(in.key);
  if (keys.empty()) return;
  Store::get().update(
      [&](ProductionState&) {
        // Each input is looked up and tested again inside the update, so one that has gone or been
        // filled since is left alone.
        for (const std::string& key : keys)
          if (InputState* in = Store::get().input(key); in && scoreboardNeedsParams(*in))
            in->source.params = defaultScoreParams("Basketball");
      },
      false);
}

void init(ModuleContext& context) {
  Engine* engine = &context.engine;
  // Comes before anything that reads the time, so that instants are measured on the engine's clock
  // from the start.
  bindTime([engine] { return engine->now(); }, [engine] { return engine->wallMs(); });
  clockPoster() = [engine](std::function<void()> task) { engine->runLater(std::move(task)); };
  context.sourceTypes.add(
      {"Scoreboard", SourceCaps(SourceCap::Video), &makeScoreboardSource, InputLocation::None});
  context.addFunctions("Scoreboard", scoreboardFunctionDefs());
  scoreEngine() = engine;
  HttpRouteRegistry::add("scoreboard", &scoreboardRoute);
  gScoreSeeding =
      QObject::connect(&context.store, &Store::changed, engine, [](const StoreChange& change) {
        if (!change.runTimeOnly()) seedParams();
      });
  // Seeding precedes the reload below, so the sources are loaded with a filled record.
  seedParams();
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == "Scoreboard") engine->sources().reload(in.key);

  // A key without an input gives a default view, not an error.
  MenuSources::scoreboard() = [](const std::string& key) {
    ScoreView view;
    const InputState* in = std::as_const(Store::get()).input(key);
    if (!in) return view;
    const ScoreParams p = scoreParams(*in);
    view.homeName = p.home.name;
    view.awayName = p.away.name;
    view.homeScore = bigScore(p, true).toStdString();
    view.awayScore = bigScore(p, false).toStdString();
    view.period = p.period;
    view.periods = p.periods;
    return view;
  };
  MenuSources::gameClock() = [](const std::string& key) {
    GameClock clock;
    if (!std::as_const(Store::get()).input(key)) return clock;
    const ClockReading now = clockNow(key);
    clock.ms = now.clockMs;
    clock.running = now.running;
    clock.shotMs = now.shotMs;
    return clock;
  };
}

void shutdown() {
  MenuSources::scoreboard() = nullptr;
  MenuSources::gameClock() = nullptr;
  QObject::disconnect(gScoreSeeding);
  scoreEngine() = nullptr;
  resetClockPoster();
  // Drops the lambdas that captured the engine and returns to the system clocks.
  bindTime({}, {});
  forgetScoreSaves();
}

}  // namespace brv::scoreboard
