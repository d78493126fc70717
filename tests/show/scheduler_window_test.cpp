// The Scheduler window: countdown and date-time texts, adding, duplicating
// and removing events, "+1 min", the time editor's refusals, the banner and
// the fired-events list.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include "../ui/ui_kit_support.h"
#include "show/schedule/scheduler.h"
#include "show/schedule/ui/scheduler_window.h"
#include "show_fixture.h"
#include "ui/kit/button.h"

namespace brv::test {
namespace {

using namespace show;

class SchedulerWindowTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    Scheduler::get().log.clear();  // the process's scheduler: no events earlier tests fired
  }
  void TearDown() override {
    if (SchedulerWindow* w = schedulerWindow()) w->close();
    processPending();
    ShowTest::TearDown();
  }
  static SchedEvent ev(const std::string& time, const std::string& note,
                       const std::string& repeat = "Daily") {
    SchedEvent e;
    e.time = time;
    e.note = note;
    e.repeat = repeat;
    e.function = "RundownReset";
    return e;
  }
  void events(std::vector<SchedEvent> list) {
    Scheduler::get().edit([&](SchedulerData& d) { d.events = list; }, true);
  }
  std::string notes() const {
    std::string out;
    for (const SchedEvent& e : Scheduler::get().data.events)
      out += (out.empty() ? "" : ",") + e.note;
    return out;
  }
  SchedulerWindow* open() {
    openScheduler();
    return schedulerWindow();
  }
};

TEST_F(SchedulerWindowTest, CountdownAndWhenTexts) {
  const std::pair<std::int64_t, const char*> counts[] = {
      {-5000, "00:00:00"},    {200 + 999, "00:00:01"},   {299999, "00:04:59"},
      {86399999, "23:59:59"}, {86400000, "1d 00:00:00"}, {(2 * 24 + 3) * 3600000LL, "2d 03:00:00"}};
  for (const auto& [ms, text] : counts) EXPECT_EQ(countdownText(ms), text) << ms;
  const QDateTime now(QDate(2024, 12, 18), QTime(9, 0));
  EXPECT_EQ(whenText(QDateTime(), now), "\u2014");
  EXPECT_EQ(whenText(QDateTime(QDate(2024, 12, 18), QTime(14, 30)), now), "14:30:00");
  EXPECT_EQ(whenText(QDateTime(QDate(2024, 12, 19), QTime(8, 0)), now), "Tomorrow 08:00:00");
  EXPECT_EQ(whenText(QDateTime(QDate(2024, 12, 20), QTime(14, 30)), now), "Fri 20 Dec 14:30:00");
  EXPECT_EQ(whenText(QDateTime(QDate(2024, 12, 17), QTime(14, 30)), now), "Tue 17 Dec 14:30:00");
}

TEST_F(SchedulerWindowTest, AddDuplicateRemove) {
  SchedulerWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->table->rowCount(), 0);
  EXPECT_FALSE(w->enabledBox->isEnabled());
  EXPECT_FALSE(w->hint->isHidden());
  EXPECT_EQ(w->title->text(), "Event");
  w->addBtn->click();  // now 12:00:00 -> 12:01:00, daily, selected
  ASSERT_EQ(Scheduler::get().data.events.size(), 1u);
  const SchedEvent added = Scheduler::get().data.events[0];
  EXPECT_EQ(added.time, "12:01:00");
  EXPECT_EQ(added.repeat, "Daily");
  EXPECT_FALSE(added.enabled);  // nothing to run yet
  EXPECT_EQ(w->selectedId, added.id);
  EXPECT_EQ(w->title->text(), "Event 1");
  EXPECT_TRUE(w->hint->isHidden());

  events(
      {ev("08:00", "a"), ev("09:00", "b"), ev("10:00", "c"), ev("11:00", "d"), ev("13:00", "e")});
  w->selectedId = Scheduler::get().data.events[2].id;
  w->addBtn->click();
  EXPECT_EQ(Scheduler::get().data.events[3].time, "12:01:00");  // inserted as the fourth

  // Duplicate of an event that ran: below it, new id, no run stamps.
  w->selectedId = Scheduler::get().data.events[0].id;
  w->runBtn->click();
  ASSERT_GT(Scheduler::get().data.events[0].lastRun, 0);
  w->duplicateBtn->click();
  const auto& list = Scheduler::get().data.events;
  EXPECT_EQ(list[1].note, "a");
  EXPECT_NE(list[1].id, list[0].id);
  EXPECT_EQ(list[1].lastRun, 0);
  EXPECT_EQ(w->table->item(1, 8)->text(), "");
  EXPECT_EQ(w->table->item(0, 8)->text(), "12:00:00");

  w->selectedId = list.back().id;
  const std::string above = list[list.size() - 2].id;
  w->removeBtn->click();
  EXPECT_EQ(w->selectedId, above);
  events({ev("08:00", "only")});
  w->selectedId = Scheduler::get().data.events[0].id;
  w->removeSelected();
  EXPECT_TRUE(w->selectedId.empty());
  EXPECT_FALSE(w->removeBtn->isEnabled());
}

// An event a remote caller made is marked, and only the operator's Make
// Local turns it into the operator's; its copy stays the caller's.
// Events a remote caller adds above the rows in sight leave them under the
// operator's pointer.
TEST_F(SchedulerWindowTest, EventsAddedAboveLeaveTheRowsInSightInPlace) {
  std::vector<SchedEvent> many;
  for (int i = 0; i < 40; ++i) many.push_back(ev("10:00", "e" + std::to_string(i)));
  events(many);
  SchedulerWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTableWidget* t = w->table;
  ASSERT_EQ(t->rowCount(), 40);
  t->scrollToItem(t->item(15, 6), QAbstractItemView::PositionAtTop);
  processPending();
  const QPoint at = t->visualItemRect(t->item(17, 6)).center();
  ASSERT_EQ(t->itemAt(at)->text(), "e17");
  QApplication::setActiveWindow(w);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return t->currentRow() == 17; }));
  const std::string chosen = w->selectedId;
  Scheduler::get().edit(
      [&](SchedulerData& d) {
        SchedEvent added = ev("09:00", "added");
        added.origin = CallOrigin::Tcp;
        d.events.insert(d.events.begin(), added);
      },
      true);
  processPending();
  ASSERT_EQ(t->rowCount(), 41);
  ASSERT_NE(t->itemAt(at), nullptr);
  EXPECT_EQ(t->itemAt(at)->text().toStdString(), "e17");
  EXPECT_EQ(w->selectedId, chosen);
  EXPECT_EQ(t->currentRow(), 18);
  // The chosen event removed by a caller leaves no other row chosen.
  Scheduler::get().edit([&](SchedulerData& d) { d.events.erase(d.events.begin() + 18); }, true);
  processPending();
  EXPECT_EQ(w->selectedId, "");
  EXPECT_TRUE(t->selectedItems().isEmpty());
}

TEST_F(SchedulerWindowTest, ARemoteCallersEventIsMarkedUntilMadeLocal) {
  SchedulerWindow* w = open();
  ASSERT_NE(w, nullptr);
  SchedEvent remote = ev("08:00", "remote");
  remote.origin = CallOrigin::Tcp;
  events({remote, ev("09:00", "mine")});
  w->selectedId = Scheduler::get().data.events[0].id;
  w->refreshTable();
  w->refreshEditor();
  EXPECT_EQ(w->table->item(0, 3)->text(), "\u26A0 RundownReset");
  EXPECT_EQ(w->table->item(0, 3)->toolTip(), "Came from a remote caller (TCP)");
  EXPECT_EQ(w->table->item(1, 3)->text(), "RundownReset");
  EXPECT_FALSE(w->makeLocal->isHidden());
  w->duplicateBtn->click();
  EXPECT_TRUE(Scheduler::get().data.events[1].origin.remote());
  w->selectedId = Scheduler::get().data.events[0].id;
  w->refreshEditor();
  w->makeLocal->click();
  processPending();
  EXPECT_FALSE(Scheduler::get().data.events[0].origin.remote());
  EXPECT_EQ(w->table->item(0, 3)->text(), "RundownReset");
  EXPECT_TRUE(w->makeLocal->isHidden());
  w->selectedId = Scheduler::get().data.events[2].id;
  w->refreshEditor();
  EXPECT_TRUE(w->makeLocal->isHidden());
}

// An event whose call was refused says so beside its last run, not only in
// the run log, until a run goes well.
TEST_F(SchedulerWindowTest, ARefusedRunShowsBesideTheEventsLastRun) {
  SchedEvent remote = ev("08:00", "export");
  remote.origin = CallOrigin::Http;
  remote.function = "RundownExportCSV";
  remote.value = dir.filePath("outside.csv").toStdString();
  events({remote});
  SchedulerWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->selectedId = Scheduler::get().data.events[0].id;
  w->refreshEditor();
  w->runBtn->click();
  w->refreshTable();
  w->refreshHeader();
  const QString why = QString::fromStdString("Unable to write " + remote.value);
  EXPECT_EQ(w->table->item(0, 8)->toolTip(), why);
  EXPECT_TRUE(w->runInfo->text().endsWith("\u2717 " + why.toHtmlEscaped() + "</span>"))
      << w->runInfo->text().toStdString();
  Scheduler::get().edit([](SchedulerData& d) { d.events[0].function = "RundownReset"; }, false);
  w->runBtn->click();
  w->refreshTable();
  w->refreshHeader();
  EXPECT_EQ(w->table->item(0, 8)->toolTip(), QString());
  EXPECT_EQ(w->runInfo->text().indexOf("\u2717"), -1);
}

TEST_F(SchedulerWindowTest, PlusOneMinuteAcrossMidnight) {
  clock->setWallMs(kShowNoon + (11 * 3600 + 59 * 60 + 30) * 1000LL);  // 23:59:30
  SchedEvent once = ev("08:00:00", "once", "Once");
  once.date = "2026-06-01";
  events({once, ev("08:00:00", "daily")});
  SchedulerWindow* w = open();
  w->plusOneMinute();
  EXPECT_EQ(Scheduler::get().data.events[0].time, "00:00:30");
  EXPECT_EQ(Scheduler::get().data.events[0].date, "2026-06-02");
  w->selectedId = Scheduler::get().data.events[1].id;
  w->plusOneMinute();
  EXPECT_EQ(Scheduler::get().data.events[1].time, "00:00:30");
  EXPECT_EQ(Scheduler::get().data.events[1].date, "");
}

TEST_F(SchedulerWindowTest, BannerEscapesAndFiredEventsArePlain) {
  events({ev("12:00:30", "<b>x</b>")});
  SchedulerWindow* w = open();
  EXPECT_EQ(w->banner->text().toStdString(),
            "<span style='color:#7F8890'>NEXT</span>&nbsp; <b>12:00:30</b>&nbsp; "
            "&lt;b&gt;x&lt;/b&gt; &nbsp; "
            "<b style='color:#FF9500;font-size:18px'>in 00:00:30</b>");
  ASSERT_EQ(w->history->count(), 1);
  EXPECT_EQ(w->history->item(0)->text(), "No events have fired yet.");
  w->runBtn->click();
  ASSERT_EQ(w->history->count(), 1);
  EXPECT_EQ(w->history->item(0)->text(), "12:00:00   <b>x</b>   RundownReset  \u2713   (Run Now)");
  EXPECT_EQ(w->table->item(0, 0)->background().color(), QColor("#7A4A00"));
  run("SchedulerOff");
  EXPECT_EQ(w->onOff->text(), "Scheduler OFF");
  EXPECT_NE(w->banner->text().indexOf("(scheduler off)"), -1);
  EXPECT_EQ(w->table->item(0, 1)->foreground().color(), QColor("#6C757D"));
  // A partial name leaves the event its function; a whole name in any case is stored in its
  // spelling.
  w->functionBox->setCurrentText("Rundown");
  EXPECT_EQ(Scheduler::get().data.events[0].function, "RundownReset");
  w->functionBox->setCurrentText("rundownnext");
  EXPECT_EQ(Scheduler::get().data.events[0].function, "RundownNext");
  Scheduler::get().clearLog();
  EXPECT_EQ(w->history->item(0)->text(), "No events have fired yet.");
}

// An event without a function never runs: it is never on. Turning one on
// is refused beside the box, in the words of its run ("No function"); the
// first function it is given turns it on, and taking its function away
// turns it off; a name that is no function leaves it its own, and says so.
TEST_F(SchedulerWindowTest, AnEventWithoutAFunctionIsNeverOn) {
  SchedulerWindow* w = open();
  w->show();
  w->addBtn->click();
  const auto event = [] { return Scheduler::get().data.events[0]; };
  const char* const refusal = "No function: choose the event's Function to turn it on";
  clearToasts();
  w->enabledBox->setChecked(true);
  EXPECT_FALSE(event().enabled);
  EXPECT_FALSE(w->enabledBox->isChecked());
  EXPECT_TRUE(toastTexts().contains(refusal)) << toastTexts().join(" | ").toStdString();
  clearToasts();
  w->table->item(0, 0)->setCheckState(Qt::Checked);
  processPending();
  EXPECT_FALSE(event().enabled);
  EXPECT_EQ(w->table->item(0, 0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(toastTexts().contains(refusal)) << toastTexts().join(" | ").toStdString();

  w->functionBox->setCurrentText("RundownNext");
  EXPECT_EQ(event().function, "RundownNext");
  EXPECT_TRUE(event().enabled);
  clearToasts();
  w->functionBox->setCurrentText("NoSuchFunction");
  Q_EMIT w->functionBox->lineEdit()->editingFinished();
  EXPECT_EQ(event().function, "RundownNext");
  EXPECT_EQ(w->functionBox->currentText(), "RundownNext");
  EXPECT_TRUE(toastTexts().contains("Function not found: NoSuchFunction"))
      << toastTexts().join(" | ").toStdString();
  w->functionBox->setCurrentText("");
  EXPECT_EQ(event().function, "");
  EXPECT_FALSE(event().enabled);
}

// What is typed into the time editor is taken when the typing ends; a key
// it cannot take (the 9s of "99:99") refuses the typing, so the field shows
// the stored time again and the reason is said beside it, rather than the
// later keys making another time of what was typed.
TEST_F(SchedulerWindowTest, TheTimeEditorRefusesWhatItCannotTake) {
  events({ev("13:00:00", "a")});
  SchedulerWindow* w = open();
  w->show();
  QApplication::setActiveWindow(w);
  w->timeEdit->setFocus();
  ASSERT_TRUE(waitFor([&] { return w->timeEdit->hasFocus(); }));
  const auto type = [&](const char* keys) {
    w->timeEdit->setCurrentSectionIndex(0);
    w->timeEdit->findChild<QLineEdit*>()->setSelection(0, 2);
    std::vector<std::string> stored;
    for (const char* k = keys; *k; ++k) {
      QTest::keyClick(w->timeEdit, *k);
      stored.push_back(Scheduler::get().data.events[0].time);
    }
    QTest::keyClick(w->timeEdit, Qt::Key_Return);
    return stored;
  };
  const char* const refusal =
      "Invalid time: type hours 00-23, minutes and seconds 00-59 (HH:mm:ss)";
  for (const char* keys : {"99:99", "2599", "12:99", "12:3x"}) {
    SCOPED_TRACE(keys);
    clearToasts();
    // No half-typed time is stored on the way.
    for (const std::string& time : type(keys)) EXPECT_EQ(time, "13:00:00");
    EXPECT_EQ(Scheduler::get().data.events[0].time, "13:00:00");
    EXPECT_EQ(w->timeEdit->time(), QTime(13, 0));
    EXPECT_TRUE(toastTexts().contains(refusal)) << toastTexts().join(" | ").toStdString();
  }
  clearToasts();
  const std::pair<const char*, const char*> taken[] = {
      {"14:30:15", "14:30:15"}, {"9:45", "09:45:15"}, {"0820", "08:20:15"}, {"23:5", "23:05:15"}};
  for (const auto& [keys, time] : taken) {
    type(keys);
    EXPECT_EQ(Scheduler::get().data.events[0].time, time) << keys;
  }
  EXPECT_EQ(w->timeEdit->time(), QTime(23, 5, 15));
  EXPECT_FALSE(toastTexts().contains(refusal));
  // A step of the arrow keys is taken at once.
  w->timeEdit->setCurrentSectionIndex(1);
  QTest::keyClick(w->timeEdit, Qt::Key_Up);
  EXPECT_EQ(Scheduler::get().data.events[0].time, "23:06:15");
}

}  // namespace
}  // namespace brv::test
