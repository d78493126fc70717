// The Title Editor's clock insertion, the countdown settings with their
// time entry, and the stop time across days and a change of summer time.
#include <gtest/gtest.h>

#include "title_editor_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "titles/editor/ui/binding_dialog.h"
#include "titles/editor/ui/clock_options.h"
#include "titles/editor/ui/countdown_settings.h"
#include "titles/editor/ui/title_editor.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/ui_kit_support.h"

namespace brv::titleedit {
namespace {

using test::ModalAnswers;
using test::press;

// The local zone of the process, for the duration of a test.
class ZoneScope {
 public:
  // The old value is read before it is overwritten, and tzset() makes the C library take up the
  // new zone. Dates in local time must be built after this object exists.
  explicit ZoneScope(const char* zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    // A null array means that the variable was not set at all, which differs from set but empty,
    // so it is removed again in that case.
    if (old_.isNull()) qunsetenv("TZ"); else qputenv("TZ", old_);
    tzset();
  }

 private:
  QByteArray old_;
};

// "Manage" opens the Data Sources window over the modal binding dialog,
// where the operator can use it, instead of behind it.
TEST(BindingDialog, ManageOpensTheDataSourcesWindowOverTheDialog) {
  test::resetProduction();
  InputState& title = test::addInput("t", "Title", "Title");
  title.gt = titleStateForTemplate("classic-Blue");
  ASSERT_TRUE(title.gt && !title.gt->fields.empty());
  // The guarded pointer turns null if the window is deleted elsewhere, so the opener below creates
  // a new one when needed and the final delete cannot hit a dead object.
  QPointer<Window> sources;
  DialogRegistry::add("dataSources", [&sources] {
    if (!sources) sources = new Window("Data Sources", 400, 300, nullptr, true);
    sources->show();
  });
  bool managed = false;
  // The step runs while the binding dialog is open. The flag set near its end proves that it got
  // that far, as a failed assertion inside returns from the step alone.
  ModalAnswers answers({[&](QWidget& dialog) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == "Manage") b->click();
    ASSERT_TRUE(sources && sources->isVisible());
    // Input goes to the topmost modal window. If the binding dialog were still the active one, the
    // Data Sources window would be visible but would not react.
    EXPECT_EQ(QApplication::activeModalWidget(), sources.data());
    sources->close();
    managed = true;
    dialog.close();
  }});
  dataSourceDialog(nullptr, "t", title.gt->fields[0].name);
  EXPECT_TRUE(managed);
  delete sources.data();
}

// A binding's column and row the source no longer has show as the field
// holds them, as does a source that is gone, instead of another choice.
TEST(BindingDialog, ABindingTheListsLackShowsAsStored) {
  test::resetProduction();
  DataSource source;
  source.id = "s";
  source.name = "Scores";
  // The table has one column, "Name", and one row, so neither the column "Retired" nor the row
  // "99" of the first case can be found in it.
  source.tables = {DataTable{"t", {"Name"}, {{"Ann"}}}};
  Store::get().production.dataSources = {source};
  InputState& title = test::addInput("t", "Title", "Title");
  title.gt = titleStateForTemplate("classic-Blue");
  ASSERT_TRUE(title.gt && !title.gt->fields.empty());
  // The first source exists and shows by its name, "Scores", while its lost column and row show as
  // stored. The second source is gone, so its id stands in the list, and its empty table reads
  // "Default".
  const std::pair<DataSourceBinding, QStringList> cases[] = {
      {{"s", "t", "Retired", "99", "{0}"}, {"Scores", "t", "Retired", "99"}},
      {{"gone", "", "Auto", "Selected", "{0}"}, {"gone", "Default", "Auto", "Selected"}},
  };
  for (const auto& [binding, shown] : cases) {
    title.gt->fields[0].dataSource = binding;
    QStringList seen;
    ModalAnswers answers({[&](QWidget& dialog) {
      // The expected texts rely on the order in which the dialog's boxes are found: source, table,
      // column, row.
      for (QComboBox* c : dialog.findChildren<QComboBox*>()) seen << c->currentText();
      dialog.close();
    }});
    dataSourceDialog(nullptr, "t", title.gt->fields[0].name);
    EXPECT_EQ(seen, shown);
  }
}

TEST(CountdownTimes, StopTimeCountsOnTheLocalWallClock) {
  ZoneScope berlin("Europe/Berlin");
  // The date and time are read in the process's local zone, which is why the zone is set on the
  // line before.
  const auto at = [](int y, int m, int d, int h, int min, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
  };
  const double hour = 3600 * 1000.0;
  // The stop time is a reading of the wall clock, not a time passed since midnight, and the result
  // is real time. From 0:30 to 3:00 in March the clock shows 2.5 hours, but one is skipped,
  // leaving 1.5. From 0:00 to 4:00 in October one hour runs twice, which makes 5. A stop time
  // equal to now counts a whole day, not zero.
  struct Case {
    QDateTime now;
    double stopMs;
    double expected;
  } cases[] = {
      {at(2024, 5, 1, 10, 0), 11 * hour, hour},                    // later today
      {at(2024, 5, 1, 10, 0, 0, 500), 10 * hour + 500, 24 * hour},  // now: tomorrow
      {at(2024, 5, 1, 23, 0), 1 * hour, 2 * hour},                  // after midnight
      {at(2024, 3, 31, 0, 30), 3 * hour, 1.5 * hour},               // clocks go forward at 2:00
      {at(2024, 10, 27, 0, 0), 4 * hour, 5 * hour},                 // and back at 3:00
  };
  for (const Case& c : cases)
    EXPECT_EQ(stopTimeDuration(c.now, c.stopMs), c.expected) << c.now.toString().toStdString();
}

TEST(CountdownTimes, HmsEditReadsStepsAndBounds) {
  HmsEdit edit("00:00:00");
  // A bare number is seconds, so 90 becomes 00:01:30, and two parts are minutes and seconds. A
  // comma works as a decimal mark, blanks around the text are ignored, and an empty field is zero.
  // Text that does not read, such as "1h30" with no unit on its last number, stays as typed so
  // that the operator can mend it.
  const struct {
    const char* typed;
    const char* shown;
  } typed[] = {{"90", "00:01:30"},     {"abc", "abc"},   {"1h30", "1h30"},
               {"1:2:3", "01:02:03"},  {"5abc", "5abc"}, {"1,5", "00:00:01.5"},
               {"1h 30m", "01:30:00"}, {"-5", "-5"},     {" 1:30 ", "00:01:30"},
               {"", "00:00:00"}};
  for (const auto& t : typed) {
    edit.setText(t.typed);
    // The text is rewritten when the field is left. Sending the event directly spares the test a
    // visible window with real focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.text(), t.shown) << t.typed;
  }
  edit.setText("23:59:59");
  // An arrow key steps by one second. This field has no limit at the day's end, so it goes on to
  // 24:00:00, but it stops at zero on the way down.
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "24:00:00");
  edit.setText("00:00:00");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "00:00:00");
}

class TitleEditorDialogTest : public ::testing::Test {
 protected:
  TitleEditorDialogTest() : context{Store::get(), Engine::get(), Engine::get().sourceTypes()} {
    test::resetProduction();
    // Set before the editor is opened, so that the setting already holds when its monitor view is
    // created.
    setMonitorViewsRasterForTesting(true);
    modules.start({{"titles", &titles::init, &titles::shutdown}}, context);
    InputState& t = test::addInput("t", "Lower third", "Title");
    t.gt = titleStateForTemplate("classic-Blue");
    // The image field is added at the end, so field 0 is still the template's first one, which
    // headline() reads.
    t.gt->fields.push_back(test::titleField("Logo.Source", "Image", ""));
    editor = showTitleEditor(Engine::get(), "t");
  }
  ~TitleEditorDialogTest() override {
    // The editor goes before the modules stop. If it has already been deleted, the guarded pointer
    // is null and the delete does nothing.
    delete editor.data();
    modules.stop();
  }
  std::string headline() const { return Store::get().input("t")->gt->fields[0].value; }
  // Returned by value, so a result kept by a test is a snapshot that later edits do not alter.
  Countdown countdown() const { return Store::get().input("t")->gt->countdown; }
  QPushButton* editorButton(const QString& text) {
    for (QPushButton* b : editor->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  ModuleContext context;
  ModuleHost modules;
  QPointer<Window> editor;
};

TEST_F(TitleEditorDialogTest, ClockPlaceholdersGoInAtTheCursor) {
  ASSERT_TRUE(editor);
  auto* text = editor->findChild<QPlainTextEdit*>("teText");
  text->setPlainText("at ");
  test::processPending();
  // Setting the text puts the cursor back at the start, where the placeholder would land in front
  // of "at ".
  text->moveCursor(QTextCursor::End);
  // From the Image page, "Date USA" switches to the text and goes in there.
  QTest::mouseClick(editorButton("Images"), Qt::LeftButton);
  {
    ModalAnswers answers({test::pick("Date USA  {0:MM/dd/yy}")});
    editorButton("Clocks ▾")->click();
  }
  test::processPending();
  EXPECT_EQ(headline(), "at {0:MM/dd/yy}");
  EXPECT_EQ(editor->findChild<QStackedWidget*>("tePages")->currentIndex(), 0);

  // Two answers are queued, one for the menu and one for the dialog it opens. The text is emptied
  // first, so the returned headline is exactly what the dialog inserted, or empty if it inserted
  // nothing.
  const auto options = [&](std::function<void(QWidget&)> step) {
    text->setPlainText("");
    ModalAnswers answers({test::pick("More Options"), std::move(step)});
    editorButton("Clocks ▾")->click();
    test::processPending();
    return headline();
  };
  EXPECT_EQ(options(press("Insert")), "{0:HH:mm:ss}");
  EXPECT_EQ(options([](QWidget& modal) {
              for (QPushButton* b : modal.findChildren<QPushButton*>())
                if (b->text() == "Countdown to Time") b->click();
              auto* target = modal.findChild<QLineEdit*>("targetTime");
              target->setText("9:30 PM");
              // Setting the text from code does not emit textEdited, which Qt keeps for the user's
              // typing, so the test emits it to have the dialog take up the new target.
              Q_EMIT target->textEdited("9:30 PM");
              modal.findChildren<QComboBox*>()[0]->setCurrentText("mm:ss");
              clickModalButton(modal, "Insert");
            }),
            "{0:9:30 PM|mm:ss}");
  EXPECT_EQ(options([](QWidget& modal) {
              auto* list = modal.findChild<QListWidget*>("clockFormats");
              // The bar separates a countdown's target from its format inside a placeholder, as in
              // "{0:9:30 PM|mm:ss}", so it has no place in the texts shown to the operator.
              for (int i = 0; i < list->count(); ++i)
                EXPECT_FALSE(list->item(i)->text().contains('|'));
              const auto found = list->findItems("ISO date", Qt::MatchStartsWith);
              ASSERT_EQ(found.size(), 1);
              // A double click inserts the format and ends the dialog without the Insert button.
              Q_EMIT list->itemDoubleClicked(found[0]);
            }),
            "{0:yyyy-MM-dd}");
  // An emptied custom format is accepted: the preview and the inserted text agree on "{0:}"
  // instead of falling back to the default clock.
  EXPECT_EQ(options([](QWidget& modal) {
              auto* custom = modal.findChild<QLineEdit*>("customFormat");
              custom->clear();
              Q_EMIT custom->textEdited("");
              EXPECT_EQ(modal.findChild<QLabel*>("clockPlaceholder")->text(), "{0:}");
              clickModalButton(modal, "Insert");
            }),
            "{0:}");
  EXPECT_EQ(options(press("Cancel")), "");
}

// The Stop Time is a time of day: one past the day's end is refused beside
// the field, with the dialog kept open, and the arrows stop at its end.
TEST_F(TitleEditorDialogTest, AStopTimePastTheDaysEndIsRefused) {
  ASSERT_TRUE(editor);
  const Countdown before = countdown();
  {
    ModalAnswers answers({[](QWidget& modal) {
      auto* stop = modal.findChild<QLineEdit*>("cdStopTime");
      auto* why = modal.findChild<QLabel*>("cdStopTimeWhy");
      ASSERT_TRUE(stop && why);
      // 24:00:00 is refused as well, because the last time of a day is 23:59:59. The refused text
      // stays in the field and is quoted in the reason.
      for (const char* bad : {"25:00:00", "24:00:00"}) {
        stop->setText(bad);
        clickModalButton(modal, "OK");
        EXPECT_TRUE(modal.isVisible()) << bad;
        EXPECT_EQ(stop->text(), bad);
        EXPECT_FALSE(why->isHidden()) << bad;
        EXPECT_TRUE(why->text().contains(bad)) << why->text().toStdString();
      }
      stop->setText("23:59:59");
      // Here the arrow stops where the plain time field steps on to 24:00:00.
      QTest::keyClick(stop, Qt::Key_Up);
      EXPECT_EQ(stop->text(), "23:59:59");
      clickModalButton(modal, "OK");
      EXPECT_FALSE(modal.isVisible());
    }});
    editorButton("Settings")->click();
  }
  EXPECT_NE(countdown(), before);
  EXPECT_EQ(countdown().stopTime, "23:59:59");
}

// The reason for a time that does not read shows whole, naming its field,
// in room the dialog keeps for it: neither the dialog nor any control moves,
// so the next click lands where it aimed; one reason at a time.
TEST_F(TitleEditorDialogTest, AReasonShowsWholeAndNothingMoves) {
  ASSERT_TRUE(editor);
  ModalAnswers answers({[](QWidget& modal) {
    auto* duration = modal.findChild<QLineEdit*>("cdDuration");
    auto* warn = modal.findChild<QLineEdit*>("cdWarn");
    auto* why = modal.findChild<QLabel*>("cdDurationWhy");
    ASSERT_TRUE(duration && warn && why);
    // Positions mean something only once the dialog is shown and laid out, so the first
    // measurement waits for that.
    ASSERT_TRUE(test::waitFor([&] { return modal.isVisible(); }));
    test::processPending();
    // Records the dialog and its fields, buttons and boxes. Positions are mapped to the dialog, so
    // a shift of a container in between is noticed too. The labels are left out, since the reasons
    // are expected to come and go.
    const auto places = [&] {
      std::vector<QRect> out{modal.geometry()};
      for (QWidget* w : modal.findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QComboBox*>(w))
          out.emplace_back(w->mapTo(&modal, QPoint(0, 0)), w->size());
      return out;
    };
    const std::vector<QRect> before = places();
    // Both fields are wrong at once, and the long text forces the reason to wrap. Duration is
    // reported first; the warning's reason appears after the duration has been mended.
    duration->setText("an hour and a half, more or less, or so");
    warn->setText("soon");
    clickModalButton(modal, "OK");
    test::processPending();
    ASSERT_FALSE(why->isHidden());
    EXPECT_TRUE(why->text().startsWith("Duration: Not a time")) << why->text().toStdString();
    EXPECT_TRUE(modal.findChild<QLabel*>("cdWarnWhy")->isHidden()) << "one reason at a time";
    // For a wrapped label, heightForWidth() is the height its text needs at the present width, so
    // a smaller label would cut off lines.
    EXPECT_GE(why->height(), why->heightForWidth(why->width())) << why->text().toStdString();
    EXPECT_TRUE(modal.rect().contains(QRect(why->mapTo(&modal, QPoint(0, 0)), why->size())));
    EXPECT_EQ(places(), before) << "nothing moved";
    duration->setText("1:30");
    clickModalButton(modal, "OK");
    test::processPending();
    EXPECT_TRUE(why->isHidden());
    EXPECT_FALSE(modal.findChild<QLabel*>("cdWarnWhy")->isHidden());
    EXPECT_EQ(places(), before) << "nothing moved";
    modal.close();
  }});
  editorButton("Settings")->click();
  // Shows that the dialog did open and that the step with the checks ran.
  EXPECT_EQ(answers.count(), 1);
}

// A fraction typed in a time field is kept when the field is left and
// written on OK, in either decimal mark.
TEST_F(TitleEditorDialogTest, CountdownSettingsKeepATypedFraction) {
  ASSERT_TRUE(editor);
  {
    ModalAnswers answers({[](QWidget& modal) {
      auto* duration = modal.findChild<QLineEdit*>("cdDuration");
      auto* warn = modal.findChild<QLineEdit*>("cdWarn");
      ASSERT_TRUE(duration && warn);
      for (const auto& [field, typed, shown] :
           {std::tuple{duration, "1,5", "00:00:01.5"}, std::tuple{warn, "2.25", "00:00:02.25"}}) {
        field->setText(typed);
        // Leaving the field rewrites its text, and OK is pressed after that, so a fraction rounded
        // off here would be lost from the stored value too.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
        EXPECT_EQ(field->text(), shown) << typed;
      }
      clickModalButton(modal, "OK");
    }});
    editorButton("Settings")->click();
  }
  // The two values are stored in different units: 1.5 seconds of duration become 1500
  // milliseconds, while the warning stays in seconds as 2.25.
  EXPECT_EQ(countdown().duration, 1500);
  EXPECT_EQ(countdown().warnSeconds, 2.25);
}

TEST_F(TitleEditorDialogTest, CountdownSettingsWriteOnOk) {
  ASSERT_TRUE(editor);
  // Values unlike a fresh countdown's are planted, so that the reset of the counted time and the
  // keeping of the end choice can be seen after OK.
  Store::get().input("t")->gt->countdown.elapsed = 1234;
  Store::get().input("t")->gt->countdown.atZero = "Count Negative";
  {
    ModalAnswers answers({[](QWidget& modal) {
      EXPECT_EQ(modal.findChild<QLineEdit*>("cdDuration")->text(), "00:05:00");
      // The first box holds the format and the second what happens at zero; the later steps rely
      // on this order.
      const auto combos = modal.findChildren<QComboBox*>();
      EXPECT_EQ(combos[1]->currentText(), "Count Negative");
      // An unreadable time keeps the dialog open with its text, the reason
      // beside the field until the text reads.
      auto* duration = modal.findChild<QLineEdit*>("cdDuration");
      auto* why = modal.findChild<QLabel*>("cdDurationWhy");
      ASSERT_TRUE(why);
      EXPECT_TRUE(why->isHidden());
      duration->setText("abc");
      clickModalButton(modal, "OK");
      EXPECT_TRUE(modal.isVisible());
      EXPECT_EQ(duration->text(), "abc");
      EXPECT_FALSE(why->isHidden());
      EXPECT_TRUE(why->text().contains("hh:mm:ss, mm:ss or seconds")) << why->text().toStdString();
      EXPECT_TRUE(why->text().contains("abc"));
      EXPECT_TRUE(modal.findChild<QLabel*>("cdWarnWhy")->isHidden());
      duration->setText("1h30");
      clickModalButton(modal, "OK");
      EXPECT_TRUE(modal.isVisible());
      duration->setText("9");
      // Real key presses are needed here: the reason disappears as soon as the typed text reads,
      // before OK is pressed again.
      QTest::keyClicks(duration, "0");
      EXPECT_EQ(duration->text(), "90");
      EXPECT_TRUE(why->isHidden());
      modal.findChild<QLineEdit*>("cdWarn")->setText("00:00:10");
      combos[0]->setCurrentText("ss");
      clickModalButton(modal, "OK");
    }});
    editorButton("Settings")->click();
  }
  const Countdown c = countdown();
  // "90" is read as seconds, so 90 * 1000 = 90000 milliseconds are stored.
  EXPECT_EQ(c.duration, 90000);
  EXPECT_EQ(c.stopTime, "");
  EXPECT_EQ(c.format, "ss");
  EXPECT_EQ(c.warnSeconds, 10);
  EXPECT_EQ(c.atZero, "Count Negative");
  EXPECT_EQ(c.elapsed, 0);  // not running
  EXPECT_EQ(c.warnColour, "#FFB300");

  // A format and an end of another build show as stored, and OK keeps them.
  Store::get().input("t")->gt->countdown.format = "mm:ss.f";
  Store::get().input("t")->gt->countdown.atZero = "Loop";
  {
    // The texts are collected outside the step and compared after the dialog has closed, which
    // also fails the test if the step did not run.
    QStringList shown;
    ModalAnswers answers({[&](QWidget& modal) {
      const auto combos = modal.findChildren<QComboBox*>();
      shown << combos[0]->currentText() << combos[1]->currentText();
      clickModalButton(modal, "OK");
    }});
    editorButton("Settings")->click();
    EXPECT_EQ(shown, (QStringList{"mm:ss.f", "Loop"}));
  }
  EXPECT_EQ(countdown().format, "mm:ss.f");
  EXPECT_EQ(countdown().atZero, "Loop");

  // Cancel changes nothing; a running countdown keeps what it counted.
  Store::get().input("t")->gt->countdown.running = true;
  // OK on a stopped countdown set this to 0 above. While running it has to survive, or confirming
  // the settings would make the countdown on air jump back to its start.
  Store::get().input("t")->gt->countdown.elapsed = 500;
  {
    ModalAnswers answers({press("Cancel")});
    editorButton("Settings")->click();
  }
  EXPECT_EQ(countdown().duration, 90000);
  {
    ModalAnswers answers({press("OK")});
    editorButton("Settings")->click();
  }
  EXPECT_EQ(countdown().elapsed, 500);
}

}  // namespace
}  // namespace brv::titleedit
