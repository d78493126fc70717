/*
 * Runs a clock input: it keeps the time, answers the control functions and decides when a new
 * picture is needed. Countdown and Stopwatch hold a value and the steady time at which it was
 * true, and the current reading is worked out from the two; the other modes are computed afresh
 * from the wall clock. A mutex guards this state, and persist() copies it into the input's params
 * and state text so that a later source can resume it. For a picture, needsFrame() computes the
 * face and render() paints that same face, so the first must run before the second.
 */
#include "sources/generators/clock_source.h"

#include <QDateTime>
#include <QPainter>
#include <QTime>
#include <cmath>
#include <limits>

#include "app/store.h"
#include "sources/generators/clock_paint.h"
#include "sources/generators/clock_schema.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Stands for "no earlier remaining time". Comparisons with NaN are false, so the first reading
// after a reset can't look like a crossing of zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool keepsCounting(const Params& p) {
  const std::string end = p.str("end", "Stop at Zero");
  return end == "Count Negative" || end == "Count Negative + Blink";
}

}  // namespace

// Maps input keys to living sources without owning them: the constructor enters a source and the
// destructor takes it out.
std::map<std::string, ClockSource*>& clockRegistry() {
  static std::map<std::string, ClockSource*> registry;
  return registry;
}

ClockSource* findClock(const std::string& key) {
  const auto it = clockRegistry().find(key);
  return it == clockRegistry().end() ? nullptr : it->second;
}

ClockSource::ClockSource(const InputState& input) : GenSource(input) {
  const json params = clockDefaults(paramsOf(input));
  const Params& p = view(params);
  const std::string mode = p.str("mode", "Time of Day");
  const double duration = p.num("duration", 300);
  // The starting value without a saved run: the full duration for a countdown, zero otherwise.
  value = mode == "Countdown" ? duration : 0;
  const auto run = params.find("run");
  if (run != params.end() && run->is_object()) {
    const Params& r = view(*run);
    // A saved running flag counts only in the two modes that can be started.
    running = r.flag("running", false) && (mode == "Countdown" || mode == "Stopwatch");
    value = r.num("value", value);
    if (running) {
      // Steady time means nothing in another session, so the gap is measured by wall clock. A run
      // saved 40 s ago at 300 resumes at 260 as a countdown and at 340 as a stopwatch. Without an
      // epoch the gap is 0.
      const double now = double(wallClockMs());
      const double elapsed = (now - r.num("epoch", now)) / 1000.0;
      value = mode == "Countdown" ? value - elapsed : value + elapsed;
    }
  }
  anchor = steadySeconds();
  countsDown = mode == "Countdown";
  lastRemaining = kNaN;
  const bool savedRunning = running;
  if (mode == "Countdown" && value <= 0) {
    // Marks zero as already handled, so currentFace() doesn't report a completion that happened
    // earlier.
    zeroReached = true;
    if (!keepsCounting(p)) {
      running = false;
      value = 0;
    }
  }
  // This may replace an older source with the same key. The older one's destructor then sees that
  // the entry isn't its own and leaves it.
  clockRegistry()[input.key] = this;
  // A countdown whose time ran out while the show was closed stands at zero:
  // its run object and state text say so at once ("Completed"), so nothing
  // reads it as running, and the engine does not play it again as an input
  // that was running when saved.
  if (savedRunning && !running) persist();
}

ClockSource::~ClockSource() {
  stopLoop();
  const auto it = clockRegistry().find(key);
  if (it != clockRegistry().end() && it->second == this) clockRegistry().erase(it);
}

// The caller must hold the mutex. With value 300, anchor 100 and now 112.5, a running countdown
// reads 287.5 and a stopwatch 312.5. Nothing is clamped here, so a countdown may come out
// negative.
double ClockSource::readingLocked(double now) const {
  if (!running) return value;
  const double elapsed = now - anchor;
  return countsDown ? value - elapsed : value + elapsed;
}

bool ClockSource::isRunning() const {
  std::lock_guard lock(mutex);
  return running;
}

// The store holds the params a function just wrote before the engine hands
// them to the source, so calls in one turn of the event loop see each
// other's changes.
json ClockSource::clockParams() const {
  if (const InputState* input = std::as_const(Store::get()).input(key))
    return clockDefaults(paramsOf(*input));
  return clockDefaults(currentParams());
}

// Takes the mutex itself, so callers release it first. The lock is also given back before the
// store is updated.
void ClockSource::persist() {
  json run;
  std::string stateText;
  {
    std::lock_guard lock(mutex);
    const bool completed = !running && zeroReached;
    stateText = running ? "Running" : completed ? "Completed" : "Paused";
    // The reading and the epoch are taken together because the constructor resumes from the pair.
    run = {{"running", running},
           {"value", readingLocked(steadySeconds())},
           {"epoch", double(wallClockMs())}};
  }
  const std::string inputKey = key;
  Store::get().update(
      [&](ProductionState&) {
        InputState* input = Store::get().input(inputKey);
        if (!input) return;
        // The params are read again inside the update and only "run" is replaced, so settings
        // written meanwhile survive.
        json params = paramsOf(*input);
        params["run"] = run;
        input->source.params = std::move(params);
        input->state = stateText;
      },
      false);
  wake();
}

void ClockSource::startClock() {
  const json params = clockParams();
  const std::string mode = view(params).str("mode", "Time of Day");
  if (mode != "Countdown" && mode != "Stopwatch")
    throw ApiError("Start is available in Countdown and Stopwatch mode");
  {
    std::lock_guard lock(mutex);
    if (running) return;
    // A finished countdown starts again from its full duration. This also holds for one paused at
    // -5 after passing zero, while a countdown paused above zero goes on from where it stood.
    if (mode == "Countdown" && value <= 0 && zeroReached) {
      value = view(params).num("duration", 300);
      zeroReached = false;
    }
    running = true;
    // Without a fresh anchor, the time spent paused would count as elapsed.
    anchor = steadySeconds();
  }
  persist();
}

void ClockSource::pauseClock() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    const double now = steadySeconds();
    // Must come before running is cleared, because readingLocked() returns the old value once the
    // clock is stopped.
    value = readingLocked(now);
    running = false;
    anchor = now;
  }
  persist();
}

void ClockSource::resetClock() {
  const json params = clockParams();
  const Params& p = view(params);
  {
    std::lock_guard lock(mutex);
    running = false;
    zeroReached = false;
    anchor = steadySeconds();
    zeroAt = 0;
    value = p.str("mode", "Time of Day") == "Countdown" ? p.num("duration", 300) : 0;
    lastRemaining = kNaN;
  }
  persist();
}

void ClockSource::play() {
  const json params = clockParams();
  const Params& p = view(params);
  const std::string mode = p.str("mode", "Time of Day");
  // The mode is tested here because startClock() throws in other modes, and a plain Play shouldn't
  // fail for a clock showing the time of day.
  if (p.flag("linkPlay", false) && (mode == "Countdown" || mode == "Stopwatch")) startClock();
}

void ClockSource::pause() {
  const json params = clockParams();
  const Params& p = view(params);
  const std::string mode = p.str("mode", "Time of Day");
  if (p.flag("linkPlay", false) && (mode == "Countdown" || mode == "Stopwatch")) pauseClock();
}

void ClockSource::restart() { resetClock(); }

void ClockSource::paramsChanged(const json& oldParams, const json& newParams) {
  const json o = clockDefaults(oldParams);
  const json n = clockDefaults(newParams);
  const Params& op = view(o);
  const Params& np = view(n);
  const std::string oldMode = op.str("mode", "Time of Day");
  const std::string newMode = np.str("mode", "Time of Day");
  bool save = false;
  {
    std::lock_guard lock(mutex);
    countsDown = newMode == "Countdown";
    // A value from one mode has no meaning in another, so a change of mode stops the clock and
    // begins afresh.
    if (oldMode != newMode) {
      running = false;
      zeroAt = 0;
      zeroReached = false;
      value = newMode == "Countdown" ? np.num("duration", 300) : 0;
      anchor = steadySeconds();
      lastRemaining = kNaN;
      // A new duration moves the clock only if it stands untouched at the old one. Going from 300
      // to 600, a clock stopped at 300 jumps to 600, but one paused at 120 keeps its 120. The
      // small tolerance absorbs rounding.
      save = true;
    } else if (newMode == "Countdown" && op.num("duration", 300) != np.num("duration", 300) &&
               !running && std::abs(value - op.num("duration", 300)) <= 1e-6) {
      value = np.num("duration", 300);
      zeroReached = false;
      save = true;
    }
    // Moving the target or the zone can make the remaining time jump below zero. Forgetting the
    // last value keeps that from counting as reaching the target.
    if (o.value("target", json()) != n.value("target", json()) ||
        o.value("timezone", json()) != n.value("timezone", json()))
      lastRemaining = kNaN;
  }
  if (save) persist();
}

// Computes what the clock shows now. Only a live call may stop a countdown at zero or report
// completion; other calls leave those steps alone.
ClockFace ClockSource::currentFace(const json& rawParams, bool live) {
  const json params = clockDefaults(rawParams);
  const Params& p = view(params);
  const double now = steadySeconds();
  const std::string mode = p.str("mode", "Time of Day");
  ClockFace face;
  if (mode == "Countdown") {
    bool zeroEvent = false;
    bool isRunning = false;
    double g = 0;
    double sinceZero = 0;
    {
      std::lock_guard lock(mutex);
      g = readingLocked(now);
      // zeroReached lets this happen once per run, though the reading stays at or below zero on
      // later frames.
      if (running && g <= 0 && live && !zeroReached) {
        zeroEvent = true;
        zeroReached = true;
        // g is zero or negative here, so this is the moment zero was really crossed: at now 100
        // with g -0.25 it gives 99.75.
        zeroAt = now + g;
        if (!keepsCounting(p)) {
          running = false;
          value = 0;
          g = 0;
        }
      }
      if (g > 0) {
        zeroAt = 0;
      } else {
        // Zero in zeroAt means not set. A countdown already at zero, such as a restored one, is
        // timed from its first look.
        if (zeroAt == 0) zeroAt = now;
        sinceZero = now - zeroAt;
      }
      isRunning = running;
    }
    // Runs after the lock is released, so a callback may use the clock's own functions. The save
    // is posted, and the source is looked up by key then, as it may be gone by that time.
    if (zeroEvent) {
      if (onCompleted) onCompleted();
      if (const auto& post = EngineFacts::current().post) {
        const std::string inputKey = key;
        post([inputKey] {
          if (ClockSource* clock = findClock(inputKey)) clock->persist();
        });
      }
    }
    countdownFace(face, p, g, p.num("duration", 300), sinceZero);
    // A countdown paused above zero never shows the off phase of a blink, so its digits stay
    // readable.
    if (!(g <= 0 || isRunning)) face.blinkOff = false;
    return face;
  }
  if (mode == "Stopwatch") {
    double g = 0;
    {
      std::lock_guard lock(mutex);
      // A wall clock set back while the show was closed can leave a negative reading, which is
      // shown as zero.
      g = std::max(readingLocked(now), 0.0);
    }
    stopwatchFace(face, p, g);
    return face;
  }
  double remaining = kNaN;
  face = wallClockFace(p, &remaining);
  if (live && mode == "Countdown To") {
    bool crossed = false;
    {
      std::lock_guard lock(mutex);
      const double previous = lastRemaining;
      lastRemaining = remaining;
      // Fires only on the step from above zero to zero or below. The next frame has a previous
      // value that is no longer positive.
      crossed = previous > 0 && !std::isnan(remaining) && remaining <= 0;
    }
    if (crossed && onCompleted) onCompleted();
  }
  return face;
}

bool ClockSource::needsFrame(const json& rawParams, std::int64_t, bool changed, double) {
  const json params = clockDefaults(rawParams);
  lastFace = currentFace(params, true);
  // The signature gathers what the picture depends on, so an equal one means the last picture
  // still serves. The replace handler keeps invalid UTF-8 in a label from throwing.
  std::string sig = params.dump(-1, ' ', false, json::error_handler_t::replace) + "|" +
                    lastFace.text.toStdString() + lastFace.ampm.toStdString() +
                    lastFace.date.toStdString();
  if (lastFace.overtime) sig += "o";
  if (lastFace.warn) sig += "w";
  if (lastFace.blinkZone) sig += "l";
  if (lastFace.hidden) sig += "h";
  if (lastFace.blinkOff) sig += "b";
  const std::string style = view(params).str("style", "Digital");
  // Hands and ring move while the text stands still, so they enter in rounded steps of 1/2000 of
  // the progress and 0.05 s. Seconds 12.34 and 12.36 both round to 247 and cause no new picture.
  if (style == "Analog" || style == "Progress Ring")
    sig += "|" + std::to_string(std::llround(lastFace.progress * 2000)) + "|" +
           std::to_string(std::llround(lastFace.seconds * 20));
  if (!changed && sig == lastSignature) return false;
  lastSignature = std::move(sig);
  return true;
}

bool ClockSource::render(QImage& image, const json& params, std::int64_t, bool, double) {
  QPainter painter(&image);
  paintClock(painter, image.width(), image.height(), params, lastFace);
  return true;
}

void ClockSource::setClock(const std::string& text) {
  const json params = clockParams();
  const Params& p = view(params);
  const std::string mode = p.str("mode", "Time of Day");
  if (mode == "Time Since") {
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    QDateTime since = moment;
    if (!moment.isValid()) {
      const double x = parseSeconds(text);
      // Text that isn't a date is taken as a time span: "90" sets the start to 90 seconds ago.
      since = QDateTime::fromMSecsSinceEpoch(wallClockMs() - static_cast<qint64>(x * 1000));
    }
    patchParams(key, {{"since", since.toString("yyyy-MM-ddTHH:mm:ss").toStdString()}}, true);
    persist();
    return;
  }
  const double x = parseSeconds(text);
  if (mode != "Countdown" && mode != "Stopwatch" && mode != "Countdown To")
    throw ApiError("ClockSet is not available in Time of Day mode");
  if (mode == "Countdown") {
    {
      std::lock_guard lock(mutex);
      // The running flag isn't touched, so a running countdown carries on from the new value.
      value = x;
      anchor = steadySeconds();
      // A countdown set straight to zero hasn't run out, so no completion is reported for it.
      zeroReached = x <= 0;
    }
    const double d = std::max(x, 0.0);
    // Whole durations are stored as integers, 90 rather than 90.0. The limit keeps the cast within
    // the range where doubles hold whole numbers exactly.
    patchParams(key, {{"duration", d == std::floor(d) && d < 9e15 ? json(static_cast<long long>(d)) : json(d)}},
                true);
  } else if (mode == "Stopwatch") {
    std::lock_guard lock(mutex);
    value = std::max(x, 0.0);
    anchor = steadySeconds();
  } else {
    // fmod keeps the sign, hence the second round: -3600 becomes 82800, or 23:00:00, and 90000
    // becomes 01:00:00.
    const double h = std::fmod(std::fmod(x, 86400.0) + 86400.0, 86400.0);
    const QString target = QTime(0, 0).addSecs(int(h)).toString("HH:mm:ss");
    patchParams(key, {{"target", target.toStdString()}}, true);
    std::lock_guard lock(mutex);
    lastRemaining = kNaN;
  }
  persist();
}

void ClockSource::addClock(double x) {
  const json params = clockParams();
  const Params& p = view(params);
  const std::string mode = p.str("mode", "Time of Day");
  if (mode == "Countdown" || mode == "Stopwatch") {
    std::lock_guard lock(mutex);
    const double now = steadySeconds();
    // The elapsed time is folded in before the anchor moves. A countdown of 300 that has run for
    // 10 s becomes 320 when 30 is added.
    value = readingLocked(now) + x;
    anchor = now;
    if (mode == "Stopwatch") value = std::max(value, 0.0);
    // Back above zero, the countdown may complete, and report it, once more.
    if (mode == "Countdown" && value > 0) zeroReached = false;
  } else if (mode == "Countdown To") {
    QTime target = QTime::fromString(QString::fromStdString(p.str("target", "20:00:00")), "HH:mm:ss");
    if (!target.isValid()) target = QTime(20, 0);
    // Whole days don't change a time of day, and the remainder fits an int. addSecs() wraps at
    // midnight, so 23:59:30 plus 60 gives 00:00:30.
    const long long shift = std::llround(x) % 86400;
    const QString moved = target.addSecs(int(shift)).toString("HH:mm:ss");
    patchParams(key, {{"target", moved.toStdString()}}, true);
    std::lock_guard lock(mutex);
    lastRemaining = kNaN;
  } else if (mode == "Time Since") {
    const QDateTime since = QDateTime::fromString(
        QString::fromStdString(p.str("since", "2026-01-01T00:00:00")), Qt::ISODate);
    // The sign is turned because an earlier start means more time since: adding 60 moves the start
    // back one minute.
    const QDateTime moved = since.addSecs(-std::llround(x));
    patchParams(key, {{"since", moved.toString("yyyy-MM-ddTHH:mm:ss").toStdString()}}, true);
  } else {
    throw ApiError("ClockAdd is not available in Time of Day mode");
  }
  persist();
}

}  // namespace brv::gen
