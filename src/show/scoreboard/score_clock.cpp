/*
 * Runs the game and shot clocks of each scoreboard from a live record per key: a base value plus
 * the steady time at which it began to run, so readings are computed on demand and no tick has to
 * count. Changes are made to the record under its mutex, which is then released, because persist
 * locks it again while copying the clock into the stored parameters. Each persist raises clockRev,
 * and syncRt compares that number to tell whether the stored clock was changed elsewhere.
 * scoreTick looks for a clock that has run out and posts the stop.
 */
#include "show/scoreboard/score_clock.h"

#include <QTimer>
#include <algorithm>
#include <map>

#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/score_time.h"

namespace brv::scoreboard {

namespace {

// Shared pointers, so a caller still holding a record keeps it valid after forgetScoreRts empties
// the map.
std::map<std::string, std::shared_ptr<ScoreRt>>& registry() {
  static std::map<std::string, std::shared_ptr<ScoreRt>> map;
  return map;
}

// The value at which a count-up clock stops, or -1 for no limit. A countdown gets -1 too, since it
// ends at zero.
double capOf(const ScoreParams& p) {
  if (sportDef(p.sport).stopAtPeriodEnd && !p.countDown) return periodEndMs(p, p.period);
  return -1;
}

// Under the record's mutex.
void loadFully(ScoreRt& rt, const ScoreParams& p) {
  rt.revision = p.clockRev;
  rt.countDown = p.countDown;
  rt.clockMs = p.clockMs;
  rt.shotMs = p.shotMs;
  rt.capMs = capOf(p);
  // A running flag without a start time counts as stopped, as there would be nothing to measure
  // from.
  rt.running = p.clockStartedAt > 0 ? p.clockRunning : false;
  if (rt.running) {
    rt.clockSince = toSteady(p.clockStartedAt);
    // Without its own start time the shot clock is taken to have started with the game clock.
    rt.shotSince = toSteady(p.shotStartedAt > 0 ? p.shotStartedAt : p.clockStartedAt);
  }
}

void post(std::function<void()> task) {
  if (const auto& poster = clockPoster()) poster(std::move(task));
}

}  // namespace

// The value at steady time t, without changing the record. From a base of 60000 started at 1000, t
// = 4000 gives 57000 counting down and 63000 counting up, or 62000 if that is the cap. A t before
// the start counts as no time passed.
double ScoreRt::clock(double t) const {
  if (!running) return clockMs;
  const double e = std::max(t - clockSince, 0.0);
  if (countDown) return std::max(clockMs - e, 0.0);
  if (capMs >= 0 && capMs < clockMs + e) return capMs;
  return clockMs + e;
}

// Counts down whichever way the game clock runs, and stops at 0.
double ScoreRt::shot(double t) const {
  if (!running) return shotMs;
  return std::max(shotMs - std::max(t - shotSince, 0.0), 0.0);
}

// Returned by reference so that it can be replaced. The default queues the task on the calling
// thread's event loop, so that thread needs one.
std::function<void(std::function<void()>)>& clockPoster() {
  static std::function<void(std::function<void()>)> poster = [](std::function<void()> task) {
    QTimer::singleShot(0, std::move(task));
  };
  return poster;
}

void resetClockPoster() {
  clockPoster() = [](std::function<void()> task) { QTimer::singleShot(0, std::move(task)); };
}

void forgetScoreRts() { registry().clear(); }

// Finds the record or makes it from the stored parameters on first use; never returns null.
std::shared_ptr<ScoreRt> scoreRt(const std::string& key) {
  auto& map = registry();
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  auto rt = std::make_shared<ScoreRt>();
  {
    std::lock_guard lock(rt->mutex);
    loadFully(*rt, scoreParams(key));
  }
  map.emplace(key, rt);
  return rt;
}

void syncRt(const std::string& key, const ScoreParams& p) {
  auto rt = scoreRt(key);
  std::lock_guard lock(rt->mutex);
  // Same revision: the live time is newer than the stored one and is kept, and only the direction
  // and the cap are refreshed. Otherwise the stored clock replaces the record.
  if (rt->revision == p.clockRev) {
    rt->countDown = p.countDown;
    rt->capMs = capOf(p);
  } else {
    loadFully(*rt, p);
  }
}

void loadRt(const std::string& key, const ScoreParams& p) {
  auto rt = scoreRt(key);
  std::lock_guard lock(rt->mutex);
  loadFully(*rt, p);
}

ClockReading clockNow(const std::string& key) {
  auto rt = scoreRt(key);
  const double now = steadyMs();
  std::lock_guard lock(rt->mutex);
  if (rt->running) return {rt->clock(now), rt->shot(now), true};
  return {rt->clockMs, rt->shotMs, false};
}

// Copies the record into the stored parameters. A running clock is stored as its base and start
// time, not its present value, so loadFully can pick the run up again.
void persist(const std::string& key, const std::function<void(ScoreParams&)>& edit,
             bool markUnsaved) {
  auto rt = scoreRt(key);
  bool running;
  double clockMs, shotMs, clockAt = 0, shotAt = 0;
  {
    std::lock_guard lock(rt->mutex);
    running = rt->running;
    clockMs = rt->clockMs;
    shotMs = rt->shotMs;
    if (running) {
      clockAt = toEpoch(rt->clockSince);
      shotAt = toEpoch(rt->shotSince);
    }
  }
  int revision = rt->revision;
  editScore(
      key,
      [&](ScoreParams& p) {
        p.clockMs = clockMs;
        p.shotMs = shotMs;
        p.clockRunning = running;
        p.clockStartedAt = clockAt;
        p.shotStartedAt = shotAt;
        // Runs after the clock fields are written, so edit may override them.
        if (edit) edit(p);
        p.clockRev += 1;
        revision = p.clockRev;
      },
      markUnsaved);
  const ScoreParams p = scoreParams(key);
  std::lock_guard lock(rt->mutex);
  // Taking over the new revision keeps syncRt from treating this very change as a foreign one and
  // reloading the clock.
  rt->revision = revision;
  rt->countDown = p.countDown;
  rt->capMs = capOf(p);
  // A stopped clock takes back what was stored, including changes made by edit; a running one
  // keeps its live base.
  if (!rt->running) {
    rt->clockMs = p.clockMs;
    rt->shotMs = p.shotMs;
  }
}

// Gives an empty string on success, else the reason. cannot is set only when the clock is unable
// to run, not when it is already running.
std::string clockStart(const std::string& key, bool* cannot) {
  const ScoreParams p = scoreParams(key);
  const auto refused = [cannot](std::string why) {
    if (cannot) *cannot = true;
    return why;
  };
  if (!sportDef(p.sport).clock) return refused(p.sport + " has no game clock");
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    if (rt->running) return "the game clock is already running";
    if (rt->countDown && rt->clockMs <= 0)
      return refused(
          "the game clock is at 0: set it (ScoreboardClockSet) or go to the next period "
          "(ScoreboardPeriodNext)");
    if (rt->capMs >= 0 && rt->clockMs >= rt->capMs)
      return refused(
          "the game clock is at the end of its period: set it (ScoreboardClockSet) or go to the "
          "next period (ScoreboardPeriodNext)");
    // A used-up shot clock is refilled; otherwise the next scoreTick would stop the game clock
    // again.
    if (p.shotClock && rt->shotMs <= 0) rt->shotMs = p.shotLengthMs;
    rt->running = true;
    rt->clockSince = rt->shotSince = steadyMs();
  }
  // Queued rather than saved here, so the caller does not wait; persist reads the record as it is
  // by then.
  post([key] { persist(key, {}, false); });
  return {};
}

std::string clockStop(const std::string& key) {
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    if (!rt->running) return "the game clock is not running";
    // One moment for both clocks. They must be read before running is cleared, because a stopped
    // record returns its old base.
    const double now = steadyMs();
    rt->clockMs = rt->clock(now);
    rt->shotMs = rt->shot(now);
    rt->running = false;
  }
  persist(key, {}, false);
  return {};
}

std::string clockToggle(const std::string& key, bool* cannot) {
  auto rt = scoreRt(key);
  bool running;
  {
    std::lock_guard lock(rt->mutex);
    running = rt->running;
  }
  // Called with the lock released, since both functions take it themselves.
  return running ? clockStop(key) : clockStart(key, cannot);
}

// Only clears the flag: the time is not frozen at its present value and nothing is stored, unlike
// in clockStop.
void clockHalt(const std::string& key) {
  auto rt = scoreRt(key);
  std::lock_guard lock(rt->mutex);
  rt->running = false;
}

void clockSet(const std::string& key, double ms) {
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    rt->clockMs = std::max(ms, 0.0);
    // A running clock goes on from the new value; without this, the time already run would be
    // counted again.
    rt->clockSince = steadyMs();
  }
  persist(key, {}, false);
}

void clockAdjust(const std::string& key, double deltaMs) {
  auto rt = scoreRt(key);
  double current;
  {
    std::lock_guard lock(rt->mutex);
    current = rt->running ? rt->clock(steadyMs()) : rt->clockMs;
  }
  // clockSet stops at zero: 5000 adjusted by -8000 gives 0.
  clockSet(key, current + deltaMs);
}

void clockReset(const std::string& key) {
  const ScoreParams p = scoreParams(key);
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    rt->running = false;
    rt->clockMs = periodStartMs(p, p.period);
    rt->shotMs = p.shotLengthMs;
  }
  persist(key, {}, false);
}

void periodStep(const std::string& key, int delta) {
  const ScoreParams p = scoreParams(key);
  // The inner max keeps the upper bound from falling below 1, which std::clamp requires. Stepping
  // back from period 1 gives 1 again, and nothing is changed or stopped.
  const int n = std::clamp(p.period + delta, 1, std::max(maxPeriod(p), 1));
  if (n == p.period) return;
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    rt->running = false;
    rt->clockMs = periodStartMs(p, n);
    rt->shotMs = p.shotLengthMs;
  }
  persist(
      key,
      [n](ScoreParams& q) {
        // Set within the same edit as the clock, so the stored period and time always change
        // together; persist then works out the cap for the new period.
        q.period = n;
        q.addedTime = 0;
        if (q.sport == "Generic" || q.sport == "Basketball") q.home.fouls = q.away.fouls = 0;
        if (q.sport == "Basketball" && n == 3) q.home.timeouts = q.away.timeouts = q.timeouts;
      },
      true);
}

void shotReset(const std::string& key, double ms) {
  const ScoreParams p = scoreParams(key);
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    // A negative ms asks for the full shot length; 0 is kept as 0.
    rt->shotMs = ms >= 0 ? ms : p.shotLengthMs;
    rt->shotSince = steadyMs();
  }
  persist(key, {}, false);
}

void scoreReset(const std::string& key) {
  auto rt = scoreRt(key);
  {
    std::lock_guard lock(rt->mutex);
    rt->running = false;
  }
  editScore(
      key,
      [](ScoreParams& p) {
        resetGame(p);
        p.clockRunning = false;
        p.clockStartedAt = 0;
        p.shotStartedAt = 0;
      },
      true);
  saveScoreNow();
  syncRt(key, scoreParams(key));
}

void scoreTick(const std::string& key) {
  auto rt = scoreRt(key);
  bool expired;
  {
    std::lock_guard lock(rt->mutex);
    if (!rt->running) return;
    const double now = steadyMs();
    const double c = rt->clock(now);
    expired = rt->countDown ? c <= 0 : (rt->capMs >= 0 && c >= rt->capMs);
  }
  bool shotOut = false;
  if (!expired) {
    const ScoreParams p = scoreParams(key);
    if (p.shotClock && sportDef(p.sport).shot) {
      std::lock_guard lock(rt->mutex);
      // The lock was released to read the parameters, so the clock may have been stopped
      // meanwhile; running is checked again.
      shotOut = rt->running ? rt->shot(steadyMs()) <= 0 : rt->shotMs <= 0;
    }
  }
  // Either clock running out stops both. Several ticks may queue a stop before the first one runs;
  // the later ones find the clock stopped and do nothing.
  if (expired || shotOut) post([key] { clockStop(key); });
}

}  // namespace brv::scoreboard
