// The scheduler object: loading, editing, the timer and running events.
#include "show/schedule/scheduler.h"

#include <algorithm>
#include <cmath>

#include "app/call_turns.h"
#include "app/module_ext.h"
#include "app/presets.h"
#include "app/store.h"
#include "engine/catalog/calls_in_turn.h"
#include "engine/engine.h"
#include "show/rundown/rundown_data.h"
#include "show/rundown/rundown_texts.h"
#include "state/api_error.h"
#include "state/function_call.h"

namespace brv::show {

namespace {
const std::string kKey = "scheduler";
// A day of 24 hours. A local day on which the clock changes is longer or shorter, which is what
// Day::uniform tells apart.
constexpr std::int64_t kDayMs = 86400000;
}  // namespace

Scheduler& Scheduler::get() {
  static Scheduler* instance = new Scheduler();  // lives until exit
  return *instance;
}

Scheduler::Scheduler() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void Scheduler::init(Engine& engine) {
  engine_ = &engine;
  lastTickMs = wallMs() - 5000;  // what fell due just before start-up fires at once
  load();
  // Unique connections keep a second init() from doubling the handlers. The schedule is loaded
  // before the timer starts, so the first tick already has it.
  connect(&Presets::get(), &Presets::loaded, this, &Scheduler::load, Qt::UniqueConnection);
  connect(&Store::get(), &Store::changed, this, &Scheduler::onStoreChanged, Qt::UniqueConnection);
  timer_.start();
}

void Scheduler::shutdown() {
  timer_.stop();
  // A call still waiting for its caller's turn goes with the engine.
  life_ = std::make_shared<char>();
  disconnect(&Presets::get(), nullptr, this, nullptr);
  disconnect(&Store::get(), nullptr, this, nullptr);
  // From here wallMs() falls back to the system clock, and an event fired by hand is logged as a
  // failure instead of reaching the engine.
  engine_ = nullptr;
}

std::int64_t Scheduler::wallMs() const {
  return engine_ ? engine_->wallMs() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Scheduler::wallNow() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }

// Fills two lists that run parallel to data.events by index: "09:30:00" gives 34200, an unreadable
// time -1. tick() indexes the events through them, so this must follow each replacement of the
// data.
void Scheduler::reparse() {
  secs_.assign(data.events.size(), -1);
  armed_.assign(data.events.size(), false);
  for (std::size_t i = 0; i < data.events.size(); ++i) {
    const SchedEvent& e = data.events[i];
    const QTime t = parseEventTime(QString::fromStdString(e.time));
    if (t.isValid()) secs_[i] = t.msecsSinceStartOfDay() / 1000;
    armed_[i] = e.enabled && !e.function.empty() && secs_[i] >= 0;
  }
}

// Reads secs_, so reparse() has to come first. It counts events, not entries: one with days {0, 9}
// adds one to the total.
void Scheduler::reportBadEntries() const {
  int badTimes = 0, badDays = 0;
  for (std::size_t i = 0; i < data.events.size(); ++i) {
    if (secs_[i] < 0) ++badTimes;
    const auto& days = data.events[i].days;
    if (std::any_of(days.begin(), days.end(), [](int d) { return d < 1 || d > 7; })) ++badDays;
  }
  if (badTimes)
    qWarning("scheduler: %d event(s) with an unreadable time never fire", badTimes);
  if (badDays) qWarning("scheduler: %d event(s) name weekdays outside 1-7 (ignored)", badDays);
}

void Scheduler::load() {
  day_ = Day();
  const nlohmann::json blob = presetExt(kKey);
  data = schedulerFromJson(blob);
  for (SchedEvent& e : data.events)
    if (e.id.empty()) e.id = newId();
  // The blob is kept as it was stored, not as toJson(data) would write it. With a lenient reading
  // the two can differ, and syncFromStore() would then reload on each store change and hand out
  // fresh ids to events stored without one.
  seenBlob = blob;
  // Errors outlive a reload for the events that are still there, matched by id; the others are
  // dropped.
  std::erase_if(lastErrors_, [this](const auto& entry) {
    return std::none_of(data.events.begin(), data.events.end(),
                        [&entry](const SchedEvent& e) { return e.id == entry.first; });
  });
  reparse();
  reportBadEntries();
  Q_EMIT dataChanged();
}

void Scheduler::onStoreChanged(const StoreChange& change) {
  if (!change.runTimeOnly()) syncFromStore();
}

void Scheduler::syncFromStore() {
  if (presetExt(kKey) != seenBlob) load();
}

void Scheduler::edit(const std::function<void(SchedulerData&)>& change, bool markUnsaved) {
  SchedulerData copy = data;  // a change that throws leaves the data whole
  change(copy);
  for (SchedEvent& e : copy.events)
    if (e.id.empty()) e.id = newId();
  data = std::move(copy);
  reparse();
  // Set before the store is written, so that a store change reported during that write already
  // finds the blob equal and does not load the schedule again in the middle of an edit.
  seenBlob = toJson(data);
  setPresetExt(kKey, seenBlob, markUnsaved);
  Q_EMIT dataChanged();
}

void Scheduler::setEnabled(bool on) {
  if (data.enabled == on) return;
  edit([on](SchedulerData& d) { d.enabled = on; }, true);
}

// Looks at the date alone, not at the time or the enabled flag. A Once event with an unreadable
// date matches no day, and weekday numbers outside 1-7 match none either.
bool Scheduler::matches(const SchedEvent& e, const QDate& date) {
  if (e.repeat == "Once") {
    const QDate d = QDate::fromString(QString::fromStdString(e.date), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() && d == date;
  }
  const int wd = date.dayOfWeek();
  if (e.repeat == "Weekdays") return wd >= 1 && wd <= 5;
  if (e.repeat == "Weekends") return wd >= 6;
  if (e.repeat == "Days") return std::find(e.days.begin(), e.days.end(), wd) != e.days.end();
  return true;
}

QDateTime Scheduler::nextOccurrence(const SchedEvent& e, const QDateTime& from) {
  const QTime t = parseEventTime(QString::fromStdString(e.time));
  if (!t.isValid()) return {};
  const std::int64_t fromMs = from.toMSecsSinceEpoch();
  if (e.repeat == "Once") {
    const QDate d = QDate::fromString(QString::fromStdString(e.date), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return {};
    const std::int64_t ms = localMs(d, t);
    return ms > fromMs ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
  }
  const QDate start = localDate(fromMs);
  // Eight days, not seven: a Monday event at 09:00, asked for on a Monday at 10:00, has already
  // passed at k = 0 and is found again at k = 7.
  for (int k = 0; k <= 7; ++k) {
    const QDate d = start.addDays(k);
    if (!matches(e, d)) continue;
    const std::int64_t ms = localMs(d, t);
    if (ms > fromMs) return QDateTime::fromMSecsSinceEpoch(ms);
  }
  return {};
}

// Gives -1 and an invalid time when nothing is to come. Of two events due at the same moment the
// earlier in the list wins. The scheduler's own enabled flag is not consulted, so an answer comes
// even while it is off.
std::pair<int, QDateTime> Scheduler::next() const {
  const QDateTime now = wallNow();
  int best = -1;
  QDateTime bestAt;
  for (std::size_t i = 0; i < data.events.size(); ++i) {
    const SchedEvent& e = data.events[i];
    if (!e.enabled || e.function.empty()) continue;
    const QDateTime o = nextOccurrence(e, now);
    if (o.isValid() && (best < 0 || o < bestAt)) {
      best = static_cast<int>(i);
      bestAt = o;
    }
  }
  return {best, bestAt};
}

QString Scheduler::label(const SchedEvent& e) {
  if (!e.note.empty()) return QString::fromStdString(e.note);
  QString out = e.function.empty() ? QStringLiteral("(no function)") : QString::fromStdString(e.function);
  if (!e.input.empty()) out += QLatin1Char(' ') + inputLabel(e.input);
  if (!e.value.empty()) out += QStringLiteral(" = ") + QString::fromStdString(e.value);
  return out;
}

QString Scheduler::repeatText(const SchedEvent& e) {
  if (e.repeat == "Once") {
    const QDate d = QDate::fromString(QString::fromStdString(e.date), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return QStringLiteral("Once (no date)");
    return QStringLiteral("Once ") + QLocale(QLocale::English).toString(d, QStringLiteral("ddd d MMM yyyy"));
  }
  if (e.repeat == "Days") {
    static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QStringList parts;
    // Walks the week rather than the stored list, so days {5, 1, 5} read "Mon, Fri".
    for (int d = 1; d <= 7; ++d)
      if (std::find(e.days.begin(), e.days.end(), d) != e.days.end())
        parts << QLatin1String(names[d - 1]);
    return parts.isEmpty() ? QStringLiteral("No days") : parts.join(QStringLiteral(", "));
  }
  return QString::fromStdString(e.repeat);
}

Scheduler::Day Scheduler::dayOf(std::int64_t ms) {
  if (day_.uniform && ms >= day_.startMs && ms < day_.startMs + kDayMs) return day_;
  Day d;
  d.date = localDate(ms);
  d.startMs = localMs(d.date, QTime(0, 0));
  // On a 24-hour day 23:59:59 lies 86399000 ms after midnight; on a 23-hour day it lies 82799000
  // ms after, and the day is not uniform. Such a day is not cached, and its occurrences go through
  // localMs() one by one.
  d.uniform = localMs(d.date, QTime(23, 59, 59)) - d.startMs == kDayMs - 1000;
  if (d.uniform && ms >= d.startMs && ms < d.startMs + kDayMs) day_ = d;
  return d;
}

void Scheduler::tick() {
  const std::int64_t now = wallMs();
  const std::int64_t last = lastTickMs;
  // Moved on even while the scheduler is off, so switching it on does not fire what passed
  // meanwhile. After the clock is set back, one tick does nothing and the next counts from the new
  // time.
  lastTickMs = now;
  if (!data.enabled || last >= now) return;
  // After a pause of ten minutes, for example, just the last 60 s are looked at and older
  // occurrences are skipped. The cap also keeps the window within two dates.
  const std::int64_t from = std::max(last, now - kCatchUpMs);

  // One or two dates; on a day without a change of the clock's offset an
  // occurrence is the day's start plus its time of day.
  std::vector<Day> days{dayOf(from)};
  const Day today = dayOf(now);
  if (today.date != days.front().date) days.push_back(today);

  struct Due {
    std::int64_t at;
    std::size_t order;
    std::string id;
  };
  // Collected first and fired afterwards, because fire() edits the schedule and so replaces the
  // events and parsed times this loop walks. The id, unlike a reference, stays good after that.
  std::vector<Due> due;
  for (std::size_t i = 0; i < secs_.size(); ++i) {
    if (!armed_[i]) continue;
    const int secs = secs_[i];
    const SchedEvent& e = data.events[i];
    for (const Day& day : days) {
      const std::int64_t d = day.uniform ? day.startMs + std::int64_t(secs) * 1000
                                         : localMs(day.date, QTime(0, 0).addSecs(secs));
      // The window excludes its start and includes its end, so an occurrence exactly on a tick
      // belongs to that tick and not to the next one too.
      if (d <= from || d > now) continue;
      if (!matches(e, day.date)) continue;
      // Keeps an occurrence from firing twice when the window covers it again, as after a small
      // step back of the clock or a restart within the first seconds. The stored number is a
      // double, hence the truncation.
      if (static_cast<std::int64_t>(std::trunc(e.lastOccurrence)) == d) continue;
      due.push_back({d, i, e.id});
    }
  }
  // Events due at the same moment keep their order in the list.
  std::stable_sort(due.begin(), due.end(),
                   [](const Due& a, const Due& b) { return a.at < b.at; });
  for (const Due& d : due) fire(d.id, false, d.at);
}

namespace {

// The answer of the caller that runs an event by hand and waits for it:
// finished once, with the event's error; as a success when the event's run
// is dropped before it ran (the scheduler stopped).
struct EventAnswer {
  explicit EventAnswer(std::shared_ptr<LaterAnswer> answer) : later(std::move(answer)) {}
  ~EventAnswer() { finish({}); }
  EventAnswer(const EventAnswer&) = delete;
  EventAnswer& operator=(const EventAnswer&) = delete;
  void finish(const std::string& error) {
    // The pointer is emptied before the call, so a second finish(), the destructor's included,
    // does nothing.
    if (const std::shared_ptr<LaterAnswer> waiting = std::exchange(later, nullptr))
      waiting->finish(error);
  }
  std::shared_ptr<LaterAnswer> later;
};

}  // namespace

void Scheduler::fire(const std::string& id, bool manual, std::int64_t occurrenceMs,
                     std::shared_ptr<LaterAnswer> answer) {
  // The callbacks below share this holder. When the last of them is dropped without having run,
  // its destructor still answers the caller.
  const auto told = std::make_shared<EventAnswer>(std::move(answer));
  int found = -1;
  for (std::size_t i = 0; i < data.events.size(); ++i)
    if (data.events[i].id == id) found = static_cast<int>(i);
  if (found < 0) return;
  // `id` may be the event's own, which the edit below replaces: past it
  // only the copy's is read.
  const SchedEvent before = data.events[found];
  const double stamp = static_cast<double>(wallMs());
  // Stamped before the call runs, so an occurrence that is then refused or fails is not tried
  // again. A run by hand leaves lastOccurrence alone, and the timer still fires the planned time.
  // These stamps do not mark the production unsaved.
  edit(
      [&](SchedulerData& d) {
        for (SchedEvent& e : d.events) {
          if (e.id != id) continue;
          e.lastRun = stamp;
          if (!manual) e.lastOccurrence = static_cast<double>(occurrenceMs);
        }
      },
      false);

  // A refusal (of the rules for remote callers, the free-space floor, a
  // bound) is the waiting caller's answer too; with no caller waiting (the
  // timer fired the event) OSC's feedback hears it. The event's status
  // keeps what its last run met.
  const auto logged = [this, before, manual, told](bool ok, const std::string& error,
                                                   bool refused = false) {
    // The newest entry goes in front, so the resize cuts off the oldest.
    log.insert(log.begin(),
               SchedLogEntry{wallNow(), label(before), QString::fromStdString(before.function), ok,
                             ok ? QString() : QString::fromStdString(error), manual});
    if (log.size() > static_cast<std::size_t>(kLogLimit)) log.resize(kLogLimit);
    if (ok)
      lastErrors_.erase(before.id);
    else
      lastErrors_[before.id] = QString::fromStdString(error);
    Q_EMIT logChanged();
    // Has to come before finish(), which empties `later` and would make each refusal look as if no
    // caller were waiting.
    if (refused && !told->later)
      tellLateRefusal(before.function,
                      "Scheduled event " + label(before).toStdString() + ": " + error);
    told->finish(refused ? error : std::string());
  };
  // Reached by a run by hand; the timer skips events without a function, since they are not armed.
  if (before.function.empty()) {
    logged(false, "No function");
  } else if (!engine_) {
    logged(false, "The engine is not running");
  } else {
    // The event's call is its author's, whoever or whatever fires it; fired
    // by a remote caller's call, it waits for that caller's turn when it is
    // heavy, readied first, as the caller's own calls do.
    const FunctionCall call = makeCall(before.function, before.input, before.value);
    // The call may run after this method has returned, so the callbacks hold copies of all they
    // need, and the engine is checked again because shutdown() can come in between.
    runInCallersTurn(
        engine_->functions(), currentTurnCaller(), call, before.origin, life_,
        [this, call, origin = before.origin, logged] {
          if (!engine_) return logged(false, "The engine is not running");
          std::string error;
          bool refused = false;
          const bool ok = engine_->functions().tryExecute(call, &error, origin, &refused);
          logged(ok, error, refused);
        },
        [logged](const std::string& why) { logged(false, why, true); });
  }
}

QString Scheduler::lastError(const std::string& id) const {
  const auto it = lastErrors_.find(id);
  return it == lastErrors_.end() ? QString() : it->second;
}

void Scheduler::runNow(int index, std::shared_ptr<LaterAnswer> answer) {
  // The index counts from 0 but the message from 1, as operators do; it is widened first so that
  // adding 1 cannot overflow.
  if (index < 0 || index >= static_cast<int>(data.events.size()))
    throw ApiError("Event not found: " + std::to_string(static_cast<long long>(index) + 1));
  fire(data.events[index].id, true, 0, std::move(answer));
}

void Scheduler::runRef(const std::string& ref, std::shared_ptr<LaterAnswer> answer) {
  const QString r = QString::fromStdString(ref).trimmed();
  if (r.isEmpty()) throw ApiError("Value = event number or note");
  bool isNumber = false;
  const int n = r.toInt(&isNumber, 10);
  // A whole number is taken as a position even if some event's note is that number: "3" runs the
  // third event. "3 news" is no number and is looked up among the notes, where the first match
  // wins, ignoring case.
  if (isNumber) {
    if (n < 1 || n > static_cast<int>(data.events.size()))
      throw ApiError("Event not found: " + std::to_string(n));
    runNow(n - 1, std::move(answer));
    return;
  }
  for (std::size_t i = 0; i < data.events.size(); ++i) {
    if (QString::fromStdString(data.events[i].note).compare(r, Qt::CaseInsensitive) == 0) {
      runNow(static_cast<int>(i), std::move(answer));
      return;
    }
  }
  throw ApiError("Event not found: " + ref);
}

// Leaves the last errors in place, so lastError() still answers after the log is emptied.
void Scheduler::clearLog() {
  log.clear();
  Q_EMIT logChanged();
}

}  // namespace brv::show
