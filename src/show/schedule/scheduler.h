// The time-of-day scheduler: named functions run at set local times, once on
// a date, daily, on weekdays, at weekends or on chosen weekdays. The schedule
// is stored with the production under "scheduler"; the run log lives in
// memory only. A 250 ms timer fires what fell due since the previous tick
// (never more than 60 s back). Time is the engine's wall clock in the
// machine's zone. GUI thread only.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/later_answer.h"
#include "state/call_origin.h"

namespace brv {
class Engine;
struct StoreChange;
}

namespace brv::show {

struct SchedEvent {
  std::string id;
  bool enabled = true;
  std::string time = "12:00:00";
  std::string repeat = "Daily";  // Once, Daily, Weekdays, Weekends, Days; other text: Daily
  std::string date;              // yyyy-MM-dd of a Once event
  std::vector<int> days;         // ISO weekdays (1 = Monday) of a Days event
  std::string function;
  std::string input;
  std::string value;
  std::string note;
  double lastRun = 0;         // wall ms of the last run; 0 = never
  double lastOccurrence = 0;  // the occurrence the timer fired last
  // Who made it: its call runs with this origin. Always stored; an event
  // stored before origins were kept ran as a remote caller's and still does.
  CallOrigin origin{};

  bool operator==(const SchedEvent&) const = default;
};

struct SchedulerData {
  bool enabled = true;
  std::vector<SchedEvent> events;
};

struct SchedLogEntry {
  QDateTime time;
  QString label;
  QString function;
  bool ok = false;
  QString error;
  bool manual = false;
};

// Lenient reading and the stored form of the schedule.
SchedulerData schedulerFromJson(const nlohmann::json& blob);
nlohmann::json toJson(const SchedulerData& data);

// "HH:mm:ss", "H:mm:ss", "HH:mm" or "H:mm" after trimming; invalid otherwise.
QTime parseEventTime(const QString& text);

// Epoch ms of a local date and time of day: a time in a gap of the clock is
// moved forward by the gap's length; a repeated time means its first pass.
std::int64_t localMs(const QDate& date, const QTime& time);
// The local date of an epoch ms.
QDate localDate(std::int64_t ms);

class Scheduler : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLogLimit = 500;
  static constexpr std::int64_t kCatchUpMs = 60000;

  static Scheduler& get();

  // Reads the wall clock and runs calls through the engine; loads the
  // schedule, follows preset loads and store changes, starts the timer.
  void init(Engine& engine);
  void shutdown();
  // The engine alone (tests that tick by hand).
  void setEngine(Engine* engine) { engine_ = engine; }
  Engine* engine() const { return engine_; }

  void load();
  void syncFromStore();
  void edit(const std::function<void(SchedulerData&)>& change, bool markUnsaved);
  void setEnabled(bool on);

  static bool matches(const SchedEvent& event, const QDate& date);
  static QDateTime nextOccurrence(const SchedEvent& event, const QDateTime& from);
  std::pair<int, QDateTime> next() const;
  static QString label(const SchedEvent& event);
  static QString repeatText(const SchedEvent& event);

  void tick();
  // `answer`, when given, is finished once the event's call ran: with its
  // error when it was refused (by the free-space floor, the rules for remote
  // callers or a bound), else as a success.
  void fire(const std::string& id, bool manual, std::int64_t occurrenceMs,
            std::shared_ptr<LaterAnswer> answer = nullptr);
  void runNow(int index, std::shared_ptr<LaterAnswer> answer = nullptr);
  void runRef(const std::string& ref, std::shared_ptr<LaterAnswer> answer = nullptr);
  void clearLog();
  // What the event's last run in this session met when it did not run (a
  // refusal of the floor, the rules or a bound, or another failure); empty
  // when it ran, or has not run since the program started.
  QString lastError(const std::string& id) const;

  std::int64_t wallMs() const;
  QDateTime wallNow() const;

  SchedulerData data;
  std::vector<SchedLogEntry> log;
  nlohmann::json seenBlob;
  std::int64_t lastTickMs = 0;

 Q_SIGNALS:
  void dataChanged();
  void logChanged();

 private:
  Scheduler();
  // Held by an event's call waiting for its caller's turn.
  std::shared_ptr<char> life_ = std::make_shared<char>();
  void onStoreChanged(const StoreChange& change);
  // Parsed times of the events (seconds of the day, -1 when invalid),
  // rebuilt whenever the data changes.
  void reparse();
  void reportBadEntries() const;

  // A local date and its first ms; uniform when the clock's offset does
  // not change that day. The last uniform day is kept for the next ticks.
  struct Day {
    QDate date;
    std::int64_t startMs = 0;
    bool uniform = false;
  };
  Day dayOf(std::int64_t ms);

  Engine* engine_ = nullptr;
  std::map<std::string, QString> lastErrors_;  // by event id
  Day day_;
  QTimer timer_;
  std::vector<int> secs_;
  // Enabled, with a function and a readable time: what the timer may fire.
  std::vector<char> armed_;
};

}  // namespace brv::show
