// The scoreboard's running clocks. Each scoreboard input has a run-time
// record shared by the GUI thread (every clock operation) and the input's
// render thread (which samples it for each frame it draws). Clock operations
// change the run-time record first, then write the new state into the
// record saved with the input and raise its clock revision; other edits
// leave the revision alone, so they never disturb a running clock, and a
// run-time record is reloaded from the saved state only when the revision
// differs. A clock saved while running continues after reopening as if it
// had run all along (its start is saved as wall-clock time).
//
// Every function here runs on the GUI thread, which alone touches the
// registry; the record's own fields are guarded by its mutex.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "show/scoreboard/score_params.h"

namespace brv::scoreboard {

struct ScoreRt {
  mutable std::mutex mutex;
  int revision = -1;
  bool running = false;
  bool countDown = true;
  double clockMs = 0;
  double clockSince = 0;  // steadyMs instants
  double shotMs = 24000;
  double shotSince = 0;
  double capMs = -1;  // a counting-up clock stops here; -1 = never

  // The values at a steadyMs instant; the caller holds the mutex.
  double clock(double t) const;
  double shot(double t) const;
};

struct ClockReading {
  double clockMs = 0;
  double shotMs = 0;
  bool running = false;
};

std::shared_ptr<ScoreRt> scoreRt(const std::string& key);
void syncRt(const std::string& key, const ScoreParams& p);
// Loads the saved state into the run-time record whatever its revision: a
// new source of the input (a show opened over one with a board of the same
// key, the source rebuilt) goes on from the saved clock, not from the record
// the board before it left.
void loadRt(const std::string& key, const ScoreParams& p);
ClockReading clockNow(const std::string& key);

// Why the game clock did not start or stop, in the caller's words; empty
// when it did. `cannot` is set for a start that cannot act (the sport has
// no game clock, or none is left to run), not for one that finds it
// running.
std::string clockStart(const std::string& key, bool* cannot = nullptr);
std::string clockStop(const std::string& key);
std::string clockToggle(const std::string& key, bool* cannot = nullptr);
void clockSet(const std::string& key, double ms);
void clockAdjust(const std::string& key, double deltaMs);
void clockReset(const std::string& key);
void periodStep(const std::string& key, int delta);
// A negative value restarts the shot clock from its full length.
void shotReset(const std::string& key, double ms);
// Resets the whole game and stops the clock.
void scoreReset(const std::string& key);
// The per-frame check: posts a stop when the clock ran out.
void scoreTick(const std::string& key);
// Stops the clock of a change of sport: the new sport starts stopped.
void clockHalt(const std::string& key);

// Writes the run-time state (and `edit`, when given) into the saved record.
void persist(const std::string& key, const std::function<void(ScoreParams&)>& edit,
             bool markUnsaved);

// Where the clock operations post their deferred steps; the scoreboard module
// binds it to the engine's event loop (default: a zero-delay Qt timer).
std::function<void(std::function<void()>)>& clockPoster();
void resetClockPoster();

// Forgets every run-time record (tests that reuse input keys).
void forgetScoreRts();

}  // namespace brv::scoreboard
