// The show's transport: start, hold, reset, finish, moving the on-air point,
// added time, what a segment does when it goes on air and the 100 ms tick
// that advances the show by itself.
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/call_turns.h"
#include "app/store.h"
#include "engine/catalog/calls_in_turn.h"
#include "engine/engine.h"
#include "show/rundown/rundown.h"
#include "state/api_error.h"

namespace brv::show {

void Rundown::start() {
  if (data.segments.empty()) throw ApiError("The rundown is empty");
  if (running) return;
  if (finished) reset();
  if (started && currentIndex() >= 0) {
    // Resuming moves both starting points on by the length of the hold, so it counts in neither
    // time. A segment begun at 10000, held at 25000 and resumed at 40000 gets the start 25000, and
    // its elapsed time is 15000 as before.
    const std::int64_t held = counter() - heldAtMs;
    showStartMs += held;
    segmentStartMs += held;
    running = true;
    Q_EMIT liveChanged();
    return;
  }
  const int n = nextIndex();
  // No next index here means that every segment has been played and none is on air; the show then
  // begins again at the first.
  goTo(n < 0 ? 0 : n, true);
}

void Rundown::stop() {
  if (!running) return;
  // The hold's beginning, from which start() and goTo() work out how far to move the starting
  // points.
  heldAtMs = counter();
  running = false;
  Q_EMIT liveChanged();
}

void Rundown::startStop() {
  if (running)
    stop();
  else
    start();
}

void Rundown::reset() {
  resetLive();
  Q_EMIT liveChanged();
}

bool Rundown::hasLiveState() const {
  return running || started || finished || !currentId.empty() || extraMs != 0 ||
         !playedMs.empty() || !startedAt.empty() || !error.isEmpty() || finishedAt.isValid() ||
         !pending_.empty();
}

void Rundown::next() {
  if (data.segments.empty()) throw ApiError("The rundown is empty");
  if (finished) return;
  const int n = nextIndex();
  // No row follows, so moving on from the last segment ends the show.
  if (n < 0)
    finish();
  else
    goTo(n, true);
}

void Rundown::previous() {
  if (data.segments.empty()) throw ApiError("The rundown is empty");
  if (!started) return;
  // After the end, going back puts the last segment on air again, actions included.
  if (finished) {
    goTo(static_cast<int>(data.segments.size()) - 1, true);
    return;
  }
  const int k = currentIndex();
  // The first segment is left running, not restarted. With no segment on air, the call below goes
  // to the first row.
  if (k == 0) return;
  goTo(k > 0 ? k - 1 : 0, true);
}

// Makes the segment the one on air and sets the show running, also from a hold or after the end.
// With `run` false only the on-air point moves, and the new segment's input, overlay and steps are
// not called.
void Rundown::goTo(int index, bool run) {
  if (index < 0 || index >= static_cast<int>(data.segments.size()))
    throw ApiError("Segment not found");
  // Read before `running`, the starting points and currentId change below, as the elapsed time
  // depends on them.
  const double e = segmentElapsed();
  const std::int64_t t = counter();
  const int c = currentIndex();
  if (!started) {
    started = true;
    showStartMs = t;
  } else if (!running) {
    // Leaving a hold by moving on takes the held time out of the show's time. The segment's start
    // needs no such shift, as it is set anew below.
    showStartMs += t - heldAtMs;
  }
  running = true;
  if (c >= 0 && !finished) {
    // Added to earlier runs, so a segment taken twice keeps the sum of both.
    playedMs[data.segments[c].id] += e;
    // Must come before currentId changes, since leaveCurrent finds the outgoing segment through
    // currentIndex().
    leaveCurrent(index);
  }
  finished = false;
  finishedAt = QDateTime();
  // Steps still waiting from the segment left carry the old number and are dropped by it. It must
  // change before runActions, which stamps the new segment's steps with it.
  ++generation;
  const std::string id = data.segments[index].id;
  currentId = id;
  segmentStartMs = t;
  extraMs = 0;
  // Only the first time on air is recorded; going back to a segment keeps its original start.
  if (!startedAt.count(id)) startedAt[id] = wallNow();
  error.clear();
  if (run) {
    std::string errors;
    runActions(index, &errors);
    error = QString::fromStdString(errors);
  }
  Q_EMIT liveChanged();
}

void Rundown::finish() {
  const int c = currentIndex();
  // Taken before the clock is held and the current segment cleared; it is then added to the
  // segment's played time.
  const double e = segmentElapsed();
  if (running) {
    heldAtMs = counter();
    running = false;
  }
  if (c >= 0) {
    playedMs[data.segments[c].id] += e;
    // No segment follows, so the overlay has no successor to stay up for.
    leaveCurrent(-1);
  }
  ++generation;
  currentId.clear();
  extraMs = 0;
  finished = true;
  finishedAt = wallNow();
  Q_EMIT liveChanged();
}

void Rundown::select(int index) {
  if (index < 0 || index >= static_cast<int>(data.segments.size()))
    throw ApiError("Segment not found: " + std::to_string(static_cast<long long>(index) + 1));
  goTo(index, true);
}

// A whole number is always a position counted from 1, so a segment named "2" is not found by that
// name. Other text is tried against full names first and only then against beginnings, both
// ignoring case; the first match in running order wins.
void Rundown::selectRef(const std::string& ref) {
  const QString text = QString::fromStdString(ref).trimmed();
  if (text.isEmpty()) throw ApiError("Value = segment number or name");
  bool isNumber = false;
  const int n = text.toInt(&isNumber, 10);
  if (isNumber) {
    select(n - 1);
    return;
  }
  const int count = static_cast<int>(data.segments.size());
  for (int i = 0; i < count; ++i)
    if (QString::fromStdString(data.segments[i].name).compare(text, Qt::CaseInsensitive) == 0)
      return select(i);
  for (int i = 0; i < count; ++i)
    if (QString::fromStdString(data.segments[i].name).startsWith(text, Qt::CaseInsensitive))
      return select(i);
  throw ApiError("Segment not found: " + ref);
}

void Rundown::addTime(double seconds) {
  const int k = currentIndex();
  if (k < 0 || finished) throw ApiError("No segment on air");
  if (!std::isfinite(seconds)) throw ApiError("Value = seconds (e.g. 30 or -30)");
  // The lower bound keeps the planned time from falling below zero: taking 90 s from a 60 s
  // segment stops at -60000 ms, which leaves a plan of 0. Repeated calls add up until the next
  // segment goes on air.
  extraMs = std::max(extraMs + seconds * 1000.0, -data.segments[k].duration * 1000.0);
  Q_EMIT liveChanged();
}

void Rundown::leaveCurrent(int newIndex) {
  const int k = currentIndex();
  if (k < 0) return;
  const Segment& s = data.segments[k];
  // Only an overlay on channels 1 to 8 that has an input and is marked to go out needs a call.
  if (s.overlay < 1 || s.overlay > 8 || s.overlayInput.empty() || !s.overlayOut) return;
  if (newIndex >= 0 && newIndex < static_cast<int>(data.segments.size())) {
    const Segment& n = data.segments[newIndex];
    // The new segment uses the same channel, so the change is left to its own overlay call instead
    // of taking the channel out first.
    if (n.overlay == s.overlay && !n.overlayInput.empty()) return;
  }
  // A failure to take the overlay out is not reported and does not hold up the move.
  std::string ignored;
  runCall(FunctionCall("OverlayInput" + std::to_string(s.overlay) + "Out"), &ignored, s.origin);
}

bool Rundown::runCall(const FunctionCall& call, std::string* message, CallOrigin origin) {
  if (!engine_) {
    *message = call.function() + ": no engine";
    return false;
  }
  std::string why;
  if (engine_->functions().tryExecute(call, &why, origin)) return true;
  *message = call.function() + ": " + why;
  return false;
}

void Rundown::runActions(int index, std::string* errors) {
  if (index < 0 || index >= static_cast<int>(data.segments.size())) {
    if (errors) *errors = "Segment not found";
    return;
  }
  // A copy, because the calls made below can reach the rundown itself, and a reference into
  // data.segments would not survive a change to that list.
  const Segment s = data.segments[index];
  std::vector<std::string> messages;
  const auto call = [&](const FunctionCall& c) {
    std::string m;
    if (!runCall(c, &m, s.origin)) messages.push_back(m);
  };
  const ProductionState& p = Store::get().production;
  if (!s.input.empty()) {
    InputState* in = engine_ ? engine_->resolve(s.input, false) : nullptr;
    if (!in) {
      messages.push_back("Input not found: " + s.input);
    } else {
      // The key is copied before any call runs, so nothing after it relies on the input still
      // being where it was.
      const std::string key = in->key;
      const std::string transition = s.transition.empty() ? "Cut" : s.transition;
      if (transition == "Preview") {
        call(makeCall("PreviewInput", key));
      } else if (!(p.active && *p.active == key && !engine_->switcher().transitionOf(kMainMix))) {
        // Reached unless the input is already active and no transition runs on the main mix; a
        // segment whose input is on air already makes no needless call.
        FunctionCall c = makeCall(transition, key);
        if (transition != "Cut" && transition.rfind("Transition", 0) != 0 &&
            transition.rfind("Stinger", 0) != 0) {
          // The cast below needs a finite value within range: the clamp sees to the range, and a
          // value that is not finite becomes 0. Fractions are cut, so 12.7 is sent as 12.
          const double d =
              std::isfinite(s.transitionDuration) ? std::clamp(s.transitionDuration, 0.0, 1e15) : 0;
          c.set("Duration", std::to_string(static_cast<long long>(d)));
        }
        call(c);
      }
    }
  }
  if (s.overlay >= 1 && s.overlay <= 8 && !s.overlayInput.empty()) {
    InputState* in = engine_ ? engine_->resolve(s.overlayInput, false) : nullptr;
    if (!in) {
      messages.push_back("Overlay input not found: " + s.overlayInput);
    } else {
      const std::string key = in->key;
      // Channels count from 1 and the list from 0, so channel 8 is entry 7; the size is checked
      // before the entry is read.
      const std::size_t ch = static_cast<std::size_t>(s.overlay - 1);
      const bool up = ch < p.overlays.size() && p.overlays[ch].input &&
                      *p.overlays[ch].input == key && p.overlays[ch].phase != "off";
      if (!up) call(makeCall("OverlayInput" + std::to_string(s.overlay) + "In", key));
    }
  }
  for (const Step& step : s.steps) {
    if (step.function.empty()) continue;
    const FunctionCall c = makeCall(step.function, step.input, step.value);
    if (step.delay <= 0) {
      // A step due at once adds its failure to `messages`, and so to the caller's errors. A
      // delayed one has no caller left by then and reports through setError.
      runStep(c, s.origin, currentTurnCaller(), generation, &messages);
    } else {
      // Due on the engine's clock; the timer only wakes the check, so a
      // clock held by a test decides alone.
      const double now = engine_ ? engine_->now() : 0;
      // The generation, turn caller and edit author are captured now, because the timer's callback
      // runs outside the call that led here.
      pending_.push_back(
          {now + step.delay, generation, c, s.origin, currentTurnCaller(), currentEditAuthor()});
      QTimer::singleShot(step.delay, Qt::PreciseTimer, this, [this] { runDueSteps(); });
    }
  }
  if (errors) {
    std::string joined;
    for (const std::string& m : messages) joined += (joined.empty() ? "" : "; ") + m;
    *errors = joined;
  }
}

// Works in two passes: due steps are first moved out of pending_, then run. A step may itself move
// the show on and add or drop pending steps, which must not happen while the list is being walked.
void Rundown::runDueSteps() {
  if (pending_.empty()) return;
  const double now = engine_ ? engine_->now() : 0;
  std::vector<PendingStep> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Left over from a segment no longer on air, so it is dropped even if its time has not come.
    if (it->generation != generation) {
      it = pending_.erase(it);
    } else if (it->dueMs <= now) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (const PendingStep& step : due) {
    // Checked again for each step, as one run just before it in this loop may have moved the
    // on-air point.
    if (step.generation != generation) continue;
    // Led to by a remote caller's call, the step is still that caller's
    // change when its time comes.
    std::optional<EditsBy> by;
    if (step.author.isRemote()) by.emplace(step.author);
    runStep(step.call, step.origin, step.turnCaller, step.generation, nullptr);
  }
}

void Rundown::runStep(const FunctionCall& call, CallOrigin origin, const std::string& turnCaller,
                      int stepGeneration, std::vector<std::string>* failed) {
  // Without an engine there is no turn to wait for; runCall only supplies the message.
  if (!engine_) {
    std::string m;
    runCall(call, &m, origin);
    if (failed)
      failed->push_back(m);
    else
      setError(QString::fromStdString(m));
    return;
  }
  // `failed` is the caller's only while this call lasts.
  auto here = std::make_shared<std::vector<std::string>*>(failed);
  // Both callbacks can outlive this call, while `failed` cannot. They share the pointer through
  // `here`, which is cleared at the end: a failure before that goes to the caller's list, a later
  // one to setError.
  const auto fail = [this, here](const std::string& m) {
    if (*here)
      (*here)->push_back(m);
    else
      setError(QString::fromStdString(m));
  };
  runInCallersTurn(
      engine_->functions(), turnCaller, call, origin, life_,
      [this, call, origin, stepGeneration, fail] {
        // The segment was left while the step waited for its turn.
        if (stepGeneration != generation) return;
        std::string m;
        if (!runCall(call, &m, origin)) fail(m);
      },
      [this, call, stepGeneration, fail](const std::string& why) {
        // A refusal is reported only while the step's segment is still the one on air.
        if (stepGeneration == generation) fail(call.function() + ": " + why);
      });
  *here = nullptr;
}

void Rundown::setError(const QString& text) {
  error = text;
  Q_EMIT liveChanged();
}

void Rundown::tick() {
  // Runs before the current index is read, since a due step can move the on-air point.
  runDueSteps();
  // Held or finished, the tick looks for no segment.
  const int k = running && !finished ? currentIndex() : -1;
  if (k >= 0) {
    const Segment& s = data.segments[static_cast<std::size_t>(k)];
    // The length test matters because remaining() is 0 for an open segment, which would otherwise
    // advance on its first tick.
    if (s.autoAdvance && (s.duration > 0 || extraMs > 0) && remaining() <= 0) {
      std::string why;
      // Advances through the engine's function rather than by calling next(), so a refusal comes
      // back as text for the error line. Without an engine the show does not advance by itself.
      if (engine_ && !engine_->functions().tryExecute(FunctionCall("RundownNext"), &why))
        setError(QString::fromStdString(why));
    }
  }
  Q_EMIT ticked();
}

}  // namespace brv::show
