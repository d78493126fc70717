// The time-of-day scheduler on a manual clock: catch-up window, clock set
// back, dates and weekdays, gaps and repeats of the clock, manual runs, the
// run log and the stored schedule.
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <functional>
#include <optional>

#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/remote_import.h"
#include "show/schedule/scheduler.h"
#include "show_fixture.h"
#include "state/api_error.h"

namespace brv::test {
namespace {

using show::SchedEvent;
using show::Scheduler;
using show::SchedulerData;

// 2026-06-01 is a Monday.
std::int64_t wallAt(int day, int h, int m, int s, int ms = 0) {
  // The offset is counted from noon, so hours before 12 come out negative: wallAt(0, 11, 59, 50)
  // is (-3600 + 3540 + 50) s, ten seconds before kShowNoon. Days are a flat 86400 s, which holds
  // in UTC but not across a clock change, so the Berlin test builds its times from UTC texts
  // instead.
  return kShowNoon + (day * 86400LL + (h - 12) * 3600LL + m * 60LL + s) * 1000 + ms;
}

// Drives the scheduler by hand: a test stores events, moves the manual clock and calls tick(),
// then reads the log to see what ran. Time stands still between ticks.
class SchedulerTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    // The scheduler is reached through a static get(), and fired() reads its whole log, so entries
    // left from before the test would show up in its result.
    sched().clearLog();
  }
  void TearDown() override {
    // The time zone belongs to the process, not to the fixture. Without this reset, a test that
    // runs after the Berlin one would compare wallAt's UTC times with local times two hours off.
    setenv("TZ", "UTC", 1);
    tzset();
    ShowTest::TearDown();
  }
  Scheduler& sched() { return Scheduler::get(); }
  // The time is taken as plain text and not checked, so tests can store unreadable ones.
  // RundownReset is a call that succeeds on the fixture's rundown, which makes a failed log entry
  // point to the scheduling and not to the call.
  static SchedEvent ev(const std::string& time, const std::string& note,
                       const std::string& repeat = "Daily", std::vector<int> days = {}) {
    SchedEvent e;
    e.time = time;
    e.note = note;
    e.repeat = repeat;
    e.days = std::move(days);
    e.function = "RundownReset";
    return e;
  }
  void events(std::vector<SchedEvent> list) {
    // Replaces the whole list, so an index such as events[0] or runNow(1) is the position in the
    // list passed here.
    sched().edit([&](SchedulerData& d) { d.events = list; }, true);
  }
  // Ticks at these wall times, in order.
  void tickAt(std::initializer_list<std::int64_t> times) {
    // The clock moves before each tick and jumps straight to the next time, so a wide gap looks to
    // the scheduler like a machine that slept. Times may also run backwards.
    for (std::int64_t t : times) {
      clock->setWallMs(t);
      sched().tick();
    }
  }
  // The notes of the log, oldest first.
  std::string fired() const {
    std::string out;
    const auto& log = Scheduler::get().log;
    // New entries go to the front of the log, so it is walked from the back to give the order of
    // firing.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      out += (out.empty() ? "" : " ") + it->label.toStdString();
    return out;
  }
};

TEST_F(SchedulerTest, NewProductionIsEnabledAndEmpty) {
  EXPECT_TRUE(sched().data.enabled);
  EXPECT_TRUE(sched().data.events.empty());
  // An index of -1 stands for no coming event.
  EXPECT_EQ(sched().next().first, -1);
}

TEST_F(SchedulerTest, ClockSetBackDoesNotRefireAndNextDayFires) {
  events({ev("12:00:00", "noon")});
  tickAt({wallAt(0, 12, 0, 30)});
  EXPECT_EQ(fired(), "noon");
  // The stamp is the planned time, 12:00:00, and not the time of the tick that ran it, 12:00:30.
  EXPECT_EQ(sched().data.events[0].lastOccurrence, double(wallAt(0, 12, 0, 0)));
  // Noon is crossed a second time here, between 11:59:50 and 12:00:10, and the occurrence already
  // run must not count again.
  tickAt({wallAt(0, 11, 59, 50), wallAt(0, 12, 0, 10), wallAt(0, 12, 0, 40)});
  EXPECT_EQ(fired(), "noon");
  tickAt({wallAt(1, 11, 59, 59), wallAt(1, 12, 0, 0, 100)});
  EXPECT_EQ(fired(), "noon noon");
}

TEST_F(SchedulerTest, CatchUpReachesBackSixtySecondsOnly) {
  // At the 12:05:00 tick A is 300 s late and is dropped, while B is 30 s late and still runs.
  events({ev("12:00:00", "A"), ev("12:04:30", "B")});
  tickAt({wallAt(0, 11, 58, 0)});
  EXPECT_EQ(fired(), "");
  tickAt({wallAt(0, 12, 5, 0)});  // asleep from 11:58 to 12:05
  EXPECT_EQ(fired(), "B");
}

TEST_F(SchedulerTest, OccurrencesJustBeforeStartFire) {
  // At start-up the reach back is much shorter than the 60 s between ticks: 3 s before the start
  // still fires, 6 s before does not.
  events({ev("11:59:57", "three"), ev("11:59:54", "six")});
  sched().init(*engine);  // start-up at 12:00:00
  tickAt({wallAt(0, 12, 0, 0, 250)});
  EXPECT_EQ(fired(), "three");
}

TEST_F(SchedulerTest, DueTogetherFireInTimeThenListOrder) {
  // One tick at 12:00:20 finds all four due. A and D share 12:00:00 and keep their list order,
  // then come C at :05 and B at :10.
  events({ev("12:00:00", "A"), ev("12:00:10", "B"), ev("12:00:05", "C"), ev("12:00:00", "D")});
  tickAt({wallAt(0, 11, 59, 59), wallAt(0, 12, 0, 20)});
  EXPECT_EQ(fired(), "A D C B");
}

TEST_F(SchedulerTest, MidnightUsesTheNewDate) {
  // Weekdays count from 1 for Monday. The first tick falls on Monday and the second on Tuesday, so
  // taking the weekday from the earlier tick would wrongly run "monday", whose midnight was a day
  // ago.
  events({ev("00:00:00", "tuesday", "Days", {2}), ev("00:00:00", "monday", "Days", {1})});
  tickAt({wallAt(0, 23, 59, 59, 900), wallAt(1, 0, 0, 0, 100)});
  EXPECT_EQ(fired(), "tuesday");
}

TEST_F(SchedulerTest, RepeatRulesAndTexts) {
  const QDate monday(2026, 6, 1);
  struct Case {
    SchedEvent event;
    const char* week;  // matches Monday..Sunday
    const char* text;
  };
  SchedEvent once = ev("12:00", "o", "Once");
  once.date = "2026-06-03";
  SchedEvent noDate = ev("12:00", "o", "Once");
  // Day numbers outside 1 to 7 are ignored, so {9, 0} behaves like an empty list, and {7, 1} is
  // written out in week order. A repeat of "daily" in lower case matches each day like "Daily",
  // but its text is shown as stored.
  const Case cases[] = {
      {ev("12:00", "d"), "1111111", "Daily"},
      {ev("12:00", "d", "Weekdays"), "1111100", "Weekdays"},
      {ev("12:00", "d", "Weekends"), "0000011", "Weekends"},
      {ev("12:00", "d", "Days", {7, 1}), "1000001", "Mon, Sun"},
      {ev("12:00", "d", "Days"), "0000000", "No days"},
      {ev("12:00", "d", "Days", {9, 0}), "0000000", "No days"},
      {ev("12:00", "d", "daily"), "1111111", "daily"},
      {once, "0010000", "Once Wed 3 Jun 2026"},
      {noDate, "0000000", "Once (no date)"},
  };
  for (const Case& c : cases) {
    std::string week;
    // Character k stands for weekday k + 1, so the Once event on 3 June, a Wednesday, sets the
    // third character.
    for (int k = 0; k < 7; ++k) week += Scheduler::matches(c.event, monday.addDays(k)) ? '1' : '0';
    EXPECT_EQ(week, c.week) << c.text;
    EXPECT_EQ(Scheduler::repeatText(c.event).toStdString(), c.text);
  }
}

TEST_F(SchedulerTest, EventTimes) {
  // Spaces around the text, a one-digit hour and missing seconds are accepted. A dot as separator
  // and values out of range give an invalid time, written here as an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {" 9:05 ", "09:05:00"}, {"09:05:07", "09:05:07"}, {"9:05:07", "09:05:07"},
      {"23:59", "23:59:00"},  {"9.05", ""},             {"25:61", ""},
      {"", ""},               {"12:00:60", ""},
  };
  for (const auto& [text, expected] : cases) {
    const QTime t = show::parseEventTime(QString::fromUtf8(text));
    EXPECT_EQ(t.isValid() ? t.toString("HH:mm:ss").toStdString() : "", expected) << text;
  }
  events({ev("9.05", "point"), ev("12:00:05", "ok")});
  // The ticks pass 09:05 with at most 30 s delay, so "9.05" would have run if it were read as a
  // time. The unreadable event also must not keep the good one after it from firing.
  tickAt({wallAt(0, 9, 4, 0), wallAt(0, 9, 5, 30), wallAt(0, 12, 0, 0), wallAt(0, 12, 0, 30)});
  EXPECT_EQ(fired(), "ok");
  EXPECT_FALSE(Scheduler::nextOccurrence(sched().data.events[0], sched().wallNow()).isValid());
}

TEST_F(SchedulerTest, OnceAndNext) {
  SchedEvent past = ev("11:00", "past", "Once");
  past.date = "2026-06-01";
  SchedEvent later = ev("18:00", "later", "Once");
  later.date = "2026-06-01";
  SchedEvent daily = ev("13:00", "daily");
  daily.enabled = false;
  events({past, later, daily});
  // It is noon: "past" is an hour gone and the 13:00 event is switched off, so the 18:00 event at
  // index 1 is next although it is later than 13:00.
  EXPECT_EQ(sched().next().first, 1);
  EXPECT_EQ(sched().next().second.toMSecsSinceEpoch(), wallAt(0, 18, 0, 0));
  tickAt({wallAt(0, 17, 59, 59), wallAt(0, 18, 0, 1)});
  EXPECT_EQ(fired(), "later");
  // A Once event is not switched off by running. It drops out of next() because its date and time
  // have passed.
  EXPECT_TRUE(sched().data.events[1].enabled);
  EXPECT_EQ(sched().next().first, -1);
}

TEST_F(SchedulerTest, ClockChangesInBerlin) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const auto utc = [](const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch();
  };
  // Spring forward: 02:30 lies in the gap and happens at 03:30.
  EXPECT_EQ(show::localMs(QDate(2025, 3, 30), QTime(2, 30)), utc("2025-03-30T01:30:00Z"));
  // Fall back: 02:30 happens twice; the first one counts.
  EXPECT_EQ(show::localMs(QDate(2025, 10, 26), QTime(2, 30)), utc("2025-10-26T00:30:00Z"));
  // An ordinary summer day as a check: Berlin is two hours ahead of UTC, so 02:30 is 00:30 UTC.
  EXPECT_EQ(show::localMs(QDate(2025, 7, 1), QTime(2, 30)), utc("2025-07-01T00:30:00Z"));

  // Started at 01:59:50 on the spring-forward day, an event at 02:00:30
  // fires 40 s later at 03:00:30; a clock set back 30 s does not refire it.
  events({ev("02:00:30", "gap")});
  // 00:59:50 UTC is 01:59:50 in Berlin. The event moves from the missing 02:00:30 to 03:00:30,
  // which is 01:00:30 UTC and so 40 s after the start.
  const std::int64_t start = utc("2025-03-30T00:59:50Z");
  clock->setWallMs(start);
  // The clock is set first, because init takes the current time as the start-up moment.
  sched().init(*engine);
  std::int64_t firedAt = 0;
  // Steps of 250 ms hit the 40 s mark exactly, so the time of firing can be compared for equality.
  for (std::int64_t t = start; t <= start + 60000; t += 250) {
    tickAt({t});
    if (!firedAt && !sched().log.empty()) firedAt = t;
  }
  EXPECT_EQ(firedAt - start, 40000);
  // Starts 10 s before the occurrence and passes it again by the second tick.
  tickAt({start + 30000, start + 45000, start + 60000});
  EXPECT_EQ(fired(), "gap");

  // The repeated hour fires once.
  sched().clearLog();
  events({ev("02:30:00", "repeat")});
  // Runs from the first 02:00 to 03:00 after the change, so the clock shows 02:30 at both 00:30
  // and 01:30 UTC. Steps of 20 s stay well inside the 60 s catch-up.
  for (std::int64_t t = utc("2025-10-26T00:00:00Z"); t <= utc("2025-10-26T02:00:00Z"); t += 20000)
    tickAt({t});
  EXPECT_EQ(fired(), "repeat");
}

TEST_F(SchedulerTest, RunByReference) {
  SchedEvent second = ev("12:00", "second");
  // With no function the event's own call fails, yet it is found and logged. That separates "the
  // event was not found" from "the event ran badly".
  second.function = "";
  events({ev("12:00", "opening"), second});
  // Numbers count from 1. Notes match without regard to case or outer spaces, but the error
  // repeats the reference as given, with its trailing space.
  const struct {
    const char* ref;
    const char* error;
    const char* log;
  } cases[] = {
      {"2", "", "second"},
      {" Opening ", "", "opening"},
      {"0", "Event not found: 0", ""},
      {"999", "Event not found: 999", ""},
      {"-1", "Event not found: -1", ""},
      {"   ", "Value = event number or note", ""},
      {"zzz ", "Event not found: zzz ", ""},
  };
  for (const auto& c : cases) {
    sched().clearLog();
    EXPECT_EQ(failure("SchedulerRunEvent", c.ref), c.error) << c.ref;
    EXPECT_EQ(fired(), c.log) << c.ref;
  }
  sched().runRef("2");
  EXPECT_FALSE(sched().log[0].ok);
  EXPECT_EQ(sched().log[0].error.toStdString(), "No function");
}

TEST_F(SchedulerTest, ManualRunIgnoresSwitchesAndMarksNothingUnsaved) {
  SchedEvent e = ev("12:00", "off");
  e.enabled = false;
  events({e});
  run("SchedulerOff");
  EXPECT_FALSE(sched().data.enabled);
  // The edit and the switch above may have set the flag, so it is cleared to show what the
  // following steps do to it.
  Store::get().production.unsaved = false;
  QSignalSpy changed(&sched(), &Scheduler::dataChanged);
  EXPECT_EQ(run("SchedulerOff"), "Nothing changed: the Scheduler is already off");
  EXPECT_EQ(changed.count(), 0);
  // Forgets the calls made by the switches, so callNames() lists just what the event ran.
  calls.clear();
  clock->setWallMs(wallAt(0, 12, 30, 0));
  sched().runNow(0);
  EXPECT_FALSE(Store::get().production.unsaved);
  EXPECT_EQ(callNames(), "RundownReset");
  ASSERT_EQ(sched().log.size(), 1u);
  EXPECT_TRUE(sched().log[0].ok);
  EXPECT_TRUE(sched().log[0].manual);
  EXPECT_EQ(sched().data.events[0].lastRun, double(wallAt(0, 12, 30, 0)));
  // A run by hand stamps lastRun but leaves lastOccurrence at 0, so it does not use up the event's
  // scheduled occurrence.
  EXPECT_EQ(sched().data.events[0].lastOccurrence, 0.0);
  // The stamp is stored with the production, as floating-point numbers.
  EXPECT_NE(presetExt("scheduler").dump().find("\"lastRun\":" + std::to_string(wallAt(0, 12, 30, 0)) + ".0"),
            std::string::npos);
  // Switching is a change to the production and marks it unsaved, unlike the run by hand above.
  run("SchedulerOnOff");
  EXPECT_TRUE(sched().data.enabled);
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(run("SchedulerOn"), "Nothing changed: the Scheduler is already on");
}

TEST_F(SchedulerTest, LogKeepsTheNewestFiveHundred) {
  events({ev("12:00", "first"), ev("12:00", "other")});
  sched().runNow(0);
  // With the first run this makes 501 entries; the oldest, "first" at the back, has to go.
  for (int i = 0; i < 500; ++i) sched().runNow(1);
  ASSERT_EQ(sched().log.size(), 500u);
  EXPECT_EQ(sched().log.back().label, "other");
}

TEST_F(SchedulerTest, ScheduledCallsRunAsTheirAuthor) {
  const QString path = dir.filePath("x.csv");
  // Each case puts the same export event into the schedule by another route, and written tells
  // whether its file may appear when the timer fires it.
  struct Case {
    const char* name;
    std::function<void(SchedEvent&)> store;
    bool written;
  };
  const std::vector<Case> cases = {
      {"a remote caller's event",
       [&](SchedEvent& e) {
         e.origin = CallOrigin::Tcp;
         events({e});
       },
       false},
      // Stored before events kept an origin: as remote as it ran then.
      {"an event of an older build",
       [&](SchedEvent& e) {
         nlohmann::json blob = toJson(SchedulerData{true, {e}});
         blob["events"][0].erase("origin");
         setPresetExt("scheduler", blob, false);
         sched().load();
       },
       false},
      {"a remote caller's preset",
       [&](SchedEvent& e) {
         events({e});
         ProductionState production = Store::get().production;
         markRemoteProduction(production, CallOrigin::Http);
         // Copies just the marked extension data back into the live production, then load()
         // rebuilds the schedule from it.
         Store::get().update([&](ProductionState& p) { p.ext = production.ext; }, false);
         sched().load();
       },
       false},
      {"the operator's event", [&](SchedEvent& e) { events({e}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file and the log are cleared for each case, so a result cannot come from the case
    // before.
    QFile::remove(path);
    sched().log.clear();
    SchedEvent e = ev("12:00:10", "export");
    e.function = "RundownExportCSV";
    e.value = path.toStdString();
    c.store(e);
    tickAt({wallAt(0, 12, 0, 0), wallAt(0, 12, 0, 20)});
    ASSERT_EQ(sched().log.size(), 1u);
    EXPECT_EQ(sched().log[0].ok, c.written);
    EXPECT_EQ(QFile::exists(path), c.written);
  }
}

TEST_F(SchedulerTest, LenientBlobs) {
  const auto loaded = [&](const nlohmann::json& blob) {
    setPresetExt("scheduler", blob, false);
    sched().load();
    return sched().data;
  };
  // A wrong type falls back instead of failing: events that are no list give an empty schedule,
  // and a blob that is no object gives the defaults, switched on.
  EXPECT_TRUE(loaded(nlohmann::json{{"enabled", false}, {"events", "x"}}).events.empty());
  EXPECT_TRUE(loaded(nlohmann::json::array()).enabled);
  // The entry 5 is no object, but it still becomes an event with default values and an id of its
  // own.
  const SchedulerData five = loaded(nlohmann::json{{"events", {5}}});
  ASSERT_EQ(five.events.size(), 1u);
  EXPECT_EQ(five.events[0].time, "12:00:00");
  EXPECT_EQ(five.events[0].repeat, "Daily");
  EXPECT_TRUE(five.events[0].enabled && five.events[0].function.empty());
  EXPECT_FALSE(five.events[0].id.empty());

  // A large schedule with bad times and weekdays: those never fire, the
  // good Monday event does.
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) {
    const bool good = i == 99999;
    // The test reads as (i % 2 && !good). Odd entries get an impossible time and even ones a valid
    // time with weekday 9, so both kinds of bad entry are covered. The last index is odd, and good
    // gives it the valid time. In the days, json{1} makes a list holding 1, not the number 1.
    many.push_back({{"time", i % 2 && !good ? "25:61" : "12:00:05"},
                    {"function", "RundownReset"},
                    {"repeat", "Days"},
                    {"days", good ? nlohmann::json{1} : nlohmann::json{9}},
                    {"note", good ? "good" : "bad"}});
  }
  EXPECT_EQ(loaded(nlohmann::json{{"events", many}}).events.size(), 100000u);
  tickAt({wallAt(0, 12, 0, 0), wallAt(0, 12, 0, 10)});
  EXPECT_EQ(fired(), "good");
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// A controller that waits for its answer (as TCP and HTTP do) and runs an
// event by hand hears how the event's call went: a call the rules refuse
// (a remote caller's export outside the Brivane folders) answers its
// refusal, never a success, as the log says; an event that ran, or whose
// call failed without a refusal, answers as it did.
TEST_F(SchedulerTest, ARemoteCallersRunOfAnEventAnswersItsRefusal) {
  // These events are stored with the default origin, under which the same export succeeds when the
  // timer runs it. The refusal therefore comes from the TCP caller who starts it.
  SchedEvent refused = ev("23:00", "export");
  refused.function = "RundownExportCSV";
  refused.value = dir.filePath("outside.csv").toStdString();
  SchedEvent fine = ev("23:00", "reset");
  SchedEvent failing = ev("23:00", "next");
  failing.function = "RundownNext";
  events({refused, fine, failing});
  const struct {
    const char* event;
    std::string answer;
    std::string logged;
  } cases[] = {
      {"1", "Unable to write " + refused.value, "Unable to write " + refused.value},
      {"2", "", ""},
      // A call that fails without a refusal answers as it did.
      {"3", "", "The rundown is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    std::shared_ptr<LaterAnswer> later;
    {
      // The collector has to exist while the call executes, and the answer is taken before it goes
      // out of scope.
      LaterAnswers answers("SchedulerRunEvent");
      engine->functions().execute(makeCall("SchedulerRunEvent", {}, c.event), CallOrigin::Tcp);
      later = answers.take();
    }
    ASSERT_TRUE(later) << "the caller waits for its answer";
    // The optional tells "not answered yet" from an empty answer, which stands for no refusal.
    std::optional<std::string> answer;
    later->whenDone([&answer](const std::string& error) { answer = error; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.answer);
    ASSERT_FALSE(sched().log.empty());
    // The log is stricter than the answer: the third event answers with an empty text but is
    // logged as failed.
    EXPECT_EQ(sched().log.front().ok, c.logged.empty());
    EXPECT_EQ(sched().log.front().error.toStdString(), c.logged);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(refused.value)));
}

// An event its timer fires has no caller waiting for its answer: a refusal
// of its call shows in the event's status, and reaches the listeners that
// tell controllers (OSC's feedback), not only the log. A caller who runs it
// by hand and waits hears the refusal in its answer alone; a run that goes
// well clears the status.
TEST_F(SchedulerTest, ATimedEventsRefusalShowsInItsStatusAndReachesTheListeners) {
  SchedEvent refused = ev("12:00:10", "export");
  refused.function = "RundownExportCSV";
  refused.value = dir.filePath("outside.csv").toStdString();
  // When the timer fires there is no caller, so the origin stored with the event decides what its
  // call may do.
  refused.origin = CallOrigin::Http;
  events({refused});
  // The status is looked up by event id, so the id is read back from the stored schedule.
  const std::string id = sched().data.events[0].id;
  std::vector<std::string> heard;
  const int listening =
      addLateRefusalListener([&heard](const std::string& function, const std::string& text) {
        heard.push_back(function + " " + text);
      });
  // The listener holds a reference to heard. The guard is declared after it and so runs first,
  // also when an ASSERT leaves the test early.
  const auto unlisten = qScopeGuard([listening] { removeLateRefusalListener(listening); });
  const std::string why = "Unable to write " + refused.value;

  tickAt({wallAt(0, 12, 0, 5), wallAt(0, 12, 0, 15)});
  EXPECT_EQ(fired(), "export");
  EXPECT_EQ(sched().lastError(id).toStdString(), why);
  // The listener gets the name of the event's function, and a text that puts the event's note
  // before the reason.
  EXPECT_EQ(heard, std::vector<std::string>{"RundownExportCSV Scheduled event export: " + why});

  std::shared_ptr<LaterAnswer> later;
  {
    LaterAnswers answers("SchedulerRunEvent");
    engine->functions().execute(makeCall("SchedulerRunEvent", {}, "1"), CallOrigin::Tcp);
    later = answers.take();
  }
  ASSERT_TRUE(later);
  std::optional<std::string> answer;
  later->whenDone([&answer](const std::string& error) { answer = error; });
  EXPECT_EQ(answer, why);
  // Still the one entry from the timed run: the waiting caller's refusal was not passed to the
  // listeners as well.
  EXPECT_EQ(heard.size(), 1u);

  // Changes the function in place, so the event keeps its id and the status checked below belongs
  // to the same event.
  sched().edit([](SchedulerData& d) { d.events[0].function = "RundownReset"; }, false);
  sched().runNow(0);
  EXPECT_TRUE(sched().log.front().ok);
  EXPECT_EQ(sched().lastError(id), QString());
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(refused.value)));
}

}  // namespace
}  // namespace brv::test
