// The take being recorded and the last one that ended, the program log kept
// from the store's change notices, and the deferred writes of a take's
// timelines once its recordings are complete.
#include "ui/outputs/timeline/take.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/store.h"
#include "ui/outputs/timeline/timeline.h"

namespace brv::nle {

namespace {

constexpr int kAttemptMs = 500;
constexpr int kAttemptsWithReady = 240;  // about two minutes
constexpr int kAttemptsByProbe = 20;     // about ten seconds

// The single instance behind all functions here. A take moves from current to last when it ends; a
// discarded one leaves last as it was.
struct TakeState {
  std::optional<Take> current;
  std::optional<Take> last;
  // absoluteMs at the start of the take; takeMs subtracts it.
  double clockZero = 0;
  // Take time at which the running transition was first noticed, or -1 for none.
  double transitionStart = -1;
  std::function<double()> clock;
  std::function<void(int, std::function<void()>)> schedule;
  QPointer<QObject> context;
  QMetaObject::Connection storeLink;
  WriteReport report;
};

TakeState& state() {
  static TakeState s;
  return s;
}

double absoluteMs() {
  if (state().clock) return state().clock();
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double takeMs() { return absoluteMs() - state().clockZero; }

std::string activeKey() { return Store::get().production.active.value_or(std::string()); }

bool transitionRunning() { return Store::get().production.transitionActive; }

void later(std::function<void()> run) {
  TakeState& s = state();
  if (s.schedule) {
    s.schedule(kAttemptMs, std::move(run));
    return;
  }
  // Without a context of its own the timer hangs on the store. If the receiver is destroyed first,
  // the attempt never runs.
  QObject* context = s.context ? s.context.data() : static_cast<QObject*>(&Store::get());
  QTimer::singleShot(kAttemptMs, context, std::move(run));
}

// Files that could not be measured are logged first, even if an error follows. An error then ends
// the report, so paths written alongside it are not listed.
void report(const QStringList& written, const QString& error, const QStringList& unmeasured = {}) {
  const WriteReport& r = state().report;
  for (const QString& path : unmeasured)
    if (r.log)
      r.log(("ZiredAvazoz timeline: " + path + " could not be measured; it spans the take's length").toStdString());
  if (!error.isEmpty()) {
    const QString text = QStringLiteral("ZiredAvazoz timeline: ") + error;
    if (r.log) r.log(text.toStdString());
    if (r.toast) r.toast(text, 5000);
    return;
  }
  for (const QString& path : written)
    if (r.log) r.log(("ZiredAvazoz timeline written: " + path).toStdString());
  if (!written.isEmpty() && r.toast)
    r.toast(QStringLiteral("Editing timelines written: ") + QFileInfo(written.first()).fileName() +
                " (Resolve / FCP) and the Premiere XML",
            5000);
}

// Sound-only files are not waited for. A take without pictures passes at once and gets its error
// from buildTimeline.
bool picturesMeasurable(const Take& take) {
  const TimelineRate rate = rateFor(take.fps);
  return std::all_of(take.files.begin(), take.files.end(), [&rate](const TakeFile& f) {
    return !f.video || probeFrames(QString::fromStdString(f.path), rate) > 0;
  });
}

// Reschedules itself until the recordings are done or the limit is reached, and then writes in
// either case; a file that still cannot be measured gets the take's length. Attempts count from 0,
// so a limit of 20 allows 21 checks.
void attemptWrite(std::shared_ptr<const Take> take, std::function<bool()> ready, int attempt) {
  const bool done = ready ? ready() : picturesMeasurable(*take);
  const int limit = ready ? kAttemptsWithReady : kAttemptsByProbe;
  if (!done && attempt < limit) {
    later([take, ready, attempt] { attemptWrite(take, ready, attempt + 1); });
    return;
  }
  QString error;
  QStringList unmeasured;
  const QStringList written = writeTimelines(*take, &error, &unmeasured);
  report(written, error, unmeasured);
}

void connectStore() {
  TakeState& s = state();
  // The link outlives the take, and recordSwitch ignores notices while none is open, so a second
  // take must not connect again or each change would be handled twice.
  if (s.storeLink) return;
  QObject* context = s.context ? s.context.data() : static_cast<QObject*>(&Store::get());
  s.storeLink = QObject::connect(&Store::get(), &Store::changed, context, [] { recordSwitch(); });
}

}  // namespace

void beginTake(double fps, int width, int height, const QString& folder, const QString& name) {
  TakeState& s = state();
  Take take;
  take.fps = fps;
  take.width = width;
  take.height = height;
  take.folder = folder;
  take.name = name;
  // Seeds the log at time 0, so that the input already on program has an entry before the first
  // switch.
  take.switches.push_back({0, activeKey()});
  s.current = std::move(take);
  s.clockZero = absoluteMs();
  // A transition already under way counts from 0, as its earlier part lies before the take.
  s.transitionStart = transitionRunning() ? 0 : -1;
  connectStore();
}

void addFile(const TakeFile& file) {
  if (state().current) state().current->files.push_back(file);
}

bool hasTake() { return state().current.has_value() || state().last.has_value(); }

void discardTake() {
  state().current.reset();
  state().transitionStart = -1;
}

void endTake(bool write, std::function<bool()> ready) {
  TakeState& s = state();
  if (!s.current) return;
  // Read before anything else moves, while clockZero still belongs to this take.
  s.current->endMs = takeMs();
  s.last = std::move(s.current);
  // A moved-from optional still holds a value, so without the reset hasTake and addFile would see
  // an open take.
  s.current.reset();
  s.transitionStart = -1;
  if (!write || s.last->files.empty()) return;
  // A copy of its own, so a later take can replace last while this one waits to be written.
  auto shared = std::make_shared<const Take>(*s.last);
  later([shared, ready = std::move(ready)] { attemptWrite(shared, ready, 0); });
}

// Writes at once in the calling thread, without the wait for complete recordings that endTake
// arranges.
QStringList exportLastTake(QString* error) {
  if (!state().last) {
    if (error) *error = QStringLiteral("No ZiredAvazoz recording to export yet");
    return {};
  }
  return writeTimelines(*state().last, error);
}

const Take* currentTake() { return state().current ? &*state().current : nullptr; }
// Points into the shared state, so it must not be kept past the next endTake or resetTakes.
const Take* lastTake() { return state().last ? &*state().last : nullptr; }

// Adds an entry only if the active input differs from the last one logged; other notices merely
// keep track of the transition.
void recordSwitch() {
  TakeState& s = state();
  if (!s.current) return;
  const double now = takeMs();
  const bool running = transitionRunning();
  if (running && s.transitionStart < 0) s.transitionStart = now;
  const std::string key = activeKey();
  auto& log = s.current->switches;
  double at = now;
  if (!log.empty() && log.back().inputKey == key) {
    // The input is unchanged but the transition is over, so its start must not shift a later cut.
    if (!running) s.transitionStart = -1;
    return;
  }
  if (s.transitionStart >= 0) {
    // A transition counts from its midpoint, never before the switch before.
    const double floor = log.empty() ? 0.0 : log.back().atMs;
    // A transition noticed at 4000 with the input changing at 5000 is logged at 4500; if the
    // switch before was at 4800, it is logged at 4800.
    at = std::max(floor, (s.transitionStart + now) / 2);
  }
  log.push_back({at, key});
  // Cleared after the entry is logged, so a notice that both ends the transition and changes the
  // input still uses the midpoint.
  if (!running) s.transitionStart = -1;
}

void setTakeClock(std::function<double()> clock) { state().clock = std::move(clock); }

void setAttemptScheduler(std::function<void(int, std::function<void()>)> schedule) {
  state().schedule = std::move(schedule);
}

void setTakeContext(QObject* context) {
  TakeState& s = state();
  if (s.storeLink) QObject::disconnect(s.storeLink);
  // An empty handle lets the next beginTake connect again, with the new context as receiver.
  s.storeLink = {};
  s.context = context;
}

void setWriteReport(WriteReport report) { state().report = std::move(report); }

void resetTakes() {
  TakeState& s = state();
  s.current.reset();
  s.last.reset();
  s.transitionStart = -1;
}

}  // namespace brv::nle
