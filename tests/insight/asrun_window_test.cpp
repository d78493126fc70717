// The As-Run Log window, its Screen Time page and chart, the export
// dialogs and the YouTube Chapters dialog, on a manual clock.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/module_ext.h"
#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "insight/asrun/asrun_log.h"
#include "insight/asrun/ui/asrun_dialogs.h"
#include "insight/asrun/ui/asrun_window.h"
#include "insight/insight_module.h"
#include "state/defaults.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/ui_kit_support.h"

namespace brv::insight {
namespace {

using asrun::Event;
using asrun::Kind;
using asrun::Log;

// Milliseconds since the epoch. The value is 10:00 UTC, which is 12:00 in Berlin's summer time, so
// a test that moves the clock by some seconds never crosses midnight.
constexpr std::int64_t kNoon = 1780308000000;

// Each test gets its own engine, clock and temporary folder, but the log and the store are
// process-wide, so both SetUp and TearDown put them back to a known state.
class AsRunWindowTest : public ::testing::Test {
 protected:
  // The order matters: the time zone is fixed before a local time is formed, and the log gets its
  // engine only after the engine has the manual clock.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Paths::setDataDirOverride(dir.filePath("data"));
    Store::get().settings.recording.folder = dir.filePath("rec").toStdString();
    engine = std::make_unique<Engine>();
    auto owned = std::make_unique<ManualClock>(0, kNoon);
    // The plain pointer is taken before the move, since the engine owns the clock from then on. It
    // is valid only as long as the engine lives.
    clock = owned.get();
    engine->setClock(std::move(owned));
    engine->setFps(25);
    Log& log = Log::get();
    log = Log();  // the process's log: no events of earlier tests
    // Must follow the assignment above, which would replace the engine pointer along with the rest
    // of the log.
    log.setEngine(engine.get());
    nlohmann::json blob = nlohmann::json::object();
    blob["dailyCsv"] = false;
    setSettingsExt("asrun", blob);
    // Read once the engine is set, so the session starts at the manual clock's noon and not at the
    // real time.
    log.sessionStart = log.now();
  }
  // The windows go first, while the log and the engine they show still exist. Both accessors are
  // read before the first delete, and a window that was not opened is null and skipped.
  void TearDown() override {
    for (QWidget* w : {asRunLogWindow(), youTubeChaptersDialog()})
      if (w) delete w;
    Log::get() = Log();  // forgets this test's engine, which goes with the fixture
    test::clearToasts();
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    test::processPending();
  }

  // The store receives a copy, so the key returned here is also the one under which the log can
  // find the input. Tests pass it to program().
  std::string addInput(int number, const std::string& title) {
    InputState in = defaultInput("Colour", number, title);
    Store::get().production.inputs.push_back(in);
    return in.key;
  }
  // Takes the input number and title as given, without an input in the store. The clock moves on
  // by one second afterwards, so events pushed in a row are stamped 12:00:00, 12:00:01 and so on.
  void push(Kind kind, const std::string& text, int input, const std::string& title,
            const std::string& details = {}) {
    Event e;
    e.kind = kind;
    e.event = text;
    e.input = input;
    e.title = title;
    e.details = details;
    e.on = true;
    e.time = Log::get().now();
    Log::get().push(e);
    clock->setWallMs(clock->wallMs() + 1000);
  }
  // Logs a cut to a stored input, with fill() working from the input's key. Unlike push() it
  // leaves the clock alone, so the test alone decides how long the input stays on program.
  void program(const std::string& key) {
    Event e;
    e.kind = Kind::Program;
    e.event = "Program";
    e.on = true;
    e.effect = "Cut";
    e.time = Log::get().now();
    Log::get().fill(e, key);
    Log::get().push(e);
  }
  static QWidget* window() { return asRunLogWindow(); }
  // Needs an open window. With the default empty name the first child of type T is returned,
  // whatever it is called.
  template <class T>
  static T* child(const QString& name = {}) {
    return window()->findChild<T*>(name);
  }
  // The cast holds only while the table shows the AsRunModel directly. A proxy model in between
  // would make it undefined behaviour.
  static AsRunModel* model() {
    return static_cast<AsRunModel*>(child<QTableView>("asrunLog")->model());
  }
  // The line edits are told apart by their placeholder text. The result is null if none matches,
  // and the callers use it unchecked.
  static QLineEdit* field(const QString& placeholder) {
    for (QLineEdit* e : window()->findChildren<QLineEdit*>())
      if (e->placeholderText() == placeholder) return e;
    return nullptr;
  }
  static QStringList column(int c) {
    QStringList out;
    for (int r = 0; r < model()->rowCount(); ++r)
      out << model()->data(model()->index(r, c), Qt::DisplayRole).toString();
    return out;
  }

  // Declared before the engine, so it is destroyed after it: the folder is removed only when the
  // engine is gone.
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  ManualClock* clock = nullptr;
};

TEST_F(AsRunWindowTest, SearchKindFilterTitleAndCopiedRows) {
  openAsRunLog("Log");
  EXPECT_EQ(window()->windowTitle(), "As-Run Log (0 events)");
  push(Kind::Program, "Program", 3, "Cam");
  EXPECT_EQ(model()->rowCount(), 0);  // until the next refresh
  model()->refresh(false);
  EXPECT_EQ(model()->rowCount(), 1);
  push(Kind::Program, "Program", 13, "Wide");
  push(Kind::Overlay, "Overlay 1", 2, "Lower third", "take 3");
  push(Kind::Marker, "Marker", 0, "", "Goal");
  // The substring match on texts, the exact match on the input number, and
  // blanks around the search trimmed.
  field("Search")->setText("  3 ");
  // Traced for "3": the first row matches by its input number and the overlay by "take 3" in its
  // details. Input 13 is no exact match, and the marker stays out although it was logged at
  // 12:00:03, so the time is not searched.
  EXPECT_EQ(column(3), QStringList({"3 Cam", "2 Lower third"}));
  field("Search")->clear();
  QComboBox* kinds = nullptr;
  // The window has several combo boxes, and this one is recognised by its first entry.
  for (QComboBox* c : window()->findChildren<QComboBox*>())
    if (c->findText("All Events") == 0) kinds = c;
  ASSERT_TRUE(kinds);
  const int marker = kinds->findText("Marker");
  // Index 0 is "All Events", so this rules out both a wrong position and the -1 of a missing
  // entry.
  ASSERT_GT(marker, 0);
  kinds->setCurrentIndex(marker);
  // Qt emits activated() only for a choice by the user, not for setCurrentIndex(), so the test has
  // to send it itself.
  Q_EMIT kinds->activated(marker);
  EXPECT_EQ(column(4), QStringList({"Goal"}));
  kinds->setCurrentIndex(0);
  Q_EMIT kinds->activated(0);
  ASSERT_EQ(model()->rowCount(), 4);
  // Rows are copied in log order, whatever the order of the selection. The sum also shows that
  // each row brings its own line end and that no header is added.
  EXPECT_EQ(model()->copyRows({3, 0}),
            model()->copyRows({0}) + model()->copyRows({3}));
  // Five tabs separate six columns.
  EXPECT_EQ(model()->copyRows({0}).count('\t'), 5);
  EXPECT_EQ(model()->copyRows({}), "");
  // Rows that point past a log that shrank read as empty cells.
  Log::get().events.clear();
  // The model has not been refreshed, so it still counts four rows and the index itself is valid.
  EXPECT_FALSE(model()->data(model()->index(3, 2), Qt::DisplayRole).isValid());
}

// The event is logged before the window opens, so the title must be right from the start, without
// a refresh.
TEST_F(AsRunWindowTest, TitleCountsOneEventWithoutPlural) {
  push(Kind::Marker, "Marker", 0, "", "One");
  openAsRunLog("Log");
  EXPECT_EQ(window()->windowTitle(), "As-Run Log (1 event)");
}

// The tab bar and the stacked pages are separate widgets that have to move together, so the index
// of both is checked.
TEST_F(AsRunWindowTest, OneWindowWhoseTabFollowsTheLastOpen) {
  openAsRunLog("Log");
  QWidget* first = window();
  openAsRunLog("Screen Time");
  EXPECT_EQ(window(), first);
  EXPECT_EQ(child<QTabBar>("asrunTabs")->currentIndex(), 1);
  EXPECT_EQ(child<QStackedWidget>()->currentIndex(), 1);
  openAsRunLog("Log");
  EXPECT_EQ(child<QStackedWidget>()->currentIndex(), 0);
}

TEST_F(AsRunWindowTest, RangeLineSaysWhenTheSessionStandsIn) {
  openAsRunLog("Log");
  QComboBox* range = nullptr;
  for (QComboBox* c : window()->findChildren<QComboBox*>())
    if (c->findText("Last Stream") >= 0) range = c;
  ASSERT_TRUE(range);
  // No stream was logged, so this range falls back to the session and the line has to say so. The
  // 25.00 fps at its end comes from the rate set in SetUp.
  range->setCurrentIndex(1);
  Q_EMIT range->activated(1);
  bool found = false;
  for (QLabel* l : window()->findChildren<QLabel*>())
    found |= l->text().contains(QString::fromUtf8(" \u2014 no stream yet, the session is used")) &&
             l->text().endsWith("25.00 fps");
  EXPECT_TRUE(found);
}

TEST_F(AsRunWindowTest, ClearAsksFirstAndAddMarkerRunsTheFunction) {
  push(Kind::Marker, "Marker", 0, "", "Old");
  openAsRunLog("Log");
  Btn* clear = nullptr;
  for (Btn* b : window()->findChildren<Btn*>())
    if (b->text() == "Clear") clear = b;
  ASSERT_TRUE(clear);
  {
    // The answers must be in place before the click, because click() returns only after the modal
    // question is closed.
    test::ModalAnswers answers({test::press("No")});
    clear->click();
    EXPECT_EQ(answers.count(), 1);
  }
  EXPECT_EQ(model()->rowCount(), 1);
  {
    test::ModalAnswers answers({test::press("Yes")});
    clear->click();
  }
  // Column 2 holds the event's name. The test asks for no marker rather than for an empty log.
  EXPECT_EQ(column(2).filter("Marker").size(), 0);
  // AddMarker needs the engine's functions: without the module the call
  // fails and is only logged, and the field is cleared all the same.
  field("Marker text (optional)")->setText("x");
  Q_EMIT field("Marker text (optional)")->returnPressed();
  EXPECT_EQ(field("Marker text (optional)")->text(), "");
}

TEST_F(AsRunWindowTest, OptionsMenuShowsAndStoresOptions) {
  openAsRunLog("Log");
  Btn* options = nullptr;
  for (Btn* b : window()->findChildren<Btn*>())
    if (b->text().startsWith("Options")) options = b;
  ASSERT_TRUE(options);
  QStringList entries;
  {
    // The entries are read before the pick, as picking one ends the menu. The menu is reached only
    // from inside this callback, while click() is still waiting.
    test::ModalAnswers answers({[&](QWidget& modal) {
      for (QAction* a : static_cast<QMenu&>(modal).actions()) entries << a->text();
      test::pick("Drop-Frame Timecode (29.97 / 59.94)")(modal);
    }});
    options->click();
  }
  EXPECT_TRUE(entries.contains("Export Folder: Recording Folder..."));
  EXPECT_FALSE(entries.contains("Use Recording Folder"));
  EXPECT_TRUE(asrun::options().dropFrame);
  // Changes a copy and stores it whole, so the drop-frame choice made above is kept. With a folder
  // set, the next menu offers the way back to the recording folder.
  asrun::Options o = asrun::options();
  o.exportFolder = dir.filePath("out").toStdString();
  asrun::setOptions(o);
  entries.clear();
  {
    test::ModalAnswers answers({[&](QWidget& modal) {
      for (QAction* a : static_cast<QMenu&>(modal).actions()) entries << a->text();
      test::pick("Use Recording Folder")(modal);
    }});
    options->click();
  }
  EXPECT_TRUE(entries.contains("Use Recording Folder"));
  EXPECT_EQ(asrun::options().exportFolder, "");
}

// Cam 1 is on for 30 s and Cam 2 for the 10 s up to now. Cam 2 has no closing event, so its time
// runs to the current clock. The shares are 30 / 40 = 75.0 % and 25.0 %.
TEST_F(AsRunWindowTest, ScreenTimePageTableAndChart) {
  const std::string cam1 = addInput(1, "Cam 1"), cam2 = addInput(2, "Cam 2");
  program(cam1);
  clock->setWallMs(clock->wallMs() + 30000);
  program(cam2);
  clock->setWallMs(clock->wallMs() + 10000);
  openAsRunLog("Screen Time");
  auto* table = child<QTableWidget>();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "1  Cam 1");
  EXPECT_EQ(table->item(0, 1)->text(), "00:00:30");
  EXPECT_EQ(table->item(0, 2)->text(), "75.0");
  EXPECT_EQ(table->item(1, 5)->text(), "00:00:10");
  auto* chart = static_cast<ScreenTimeChart*>(child<QWidget>("screenTimeChart"));
  ASSERT_TRUE(chart);
  // A narrow chart is drawn 474 px wide: the longest bar is 40 px.
  EXPECT_EQ(chart->barLength(0, 300), 40);
  // Bars are scaled to the longest one: 25 / 75 of 40 px is 13.3, which gives 13.
  EXPECT_EQ(chart->barLength(1, 300), 13);
}

// Durations are cut to whole seconds, not rounded, so 59999 ms stays at 59 s. Negative ones read
// as zero, and hours run on past 99 instead of wrapping into days.
TEST(ScreenTimeChart, EmptyTinyAndDurations) {
  for (const auto& [ms, text] : std::vector<std::pair<double, const char*>>{
           {59999, "00:00:59"}, {-5, "00:00:00"}, {3600000 * 100.0, "100:00:00"},
           {10000.0 / 3, "00:00:03"}})
    EXPECT_EQ(fmtDuration(ms), text) << ms;
  ScreenTimeChart chart;
  chart.resize(600, 80);
  chart.rows.resize(2);
  chart.rows[0].inputKey = "a";
  chart.rows[0].percent = 99.99;
  chart.rows[1].inputKey = "b";
  chart.rows[1].percent = 0.01;
  // The longest bar gets the width less 434 px, so 600 leaves 166. The second bar's share of that
  // is about 0.02 px, which gives 0.
  EXPECT_EQ(chart.barLength(0, 600), 166);
  EXPECT_EQ(chart.barLength(1, 600), 0);
  // grab() paints the widget without showing it. The first row starts 8 px down and the next one
  // 26 px lower; the added 10 lands inside the bar.
  const QImage picture = chart.grab().toImage();
  // The tiny share still shows a 1 px bar; the track follows it.
  EXPECT_EQ(picture.pixelColor(202, 8 + 26 + 10), QColor("#1F6FB0"));
  EXPECT_EQ(picture.pixelColor(204, 8 + 26 + 10), QColor("#161C22"));
  EXPECT_EQ(picture.pixelColor(210, 8 + 10), QColor("#2EA043"));
}

// A marker's flash longer than the monitor keeps its frame inside the
// picture, both rounded ends drawn, its text cut at the end.
TEST_F(AsRunWindowTest, ALongMarkerFlashStaysInsideTheMonitor) {
  // 200 wide letters are far longer than the 400 px picture below, so the text has to be
  // shortened.
  Log::get().addMarker(std::string(200, 'W'));
  ASSERT_FALSE(Log::get().flashText().empty());
  QImage picture(400, 225, QImage::Format_RGB32);
  picture.fill(Qt::black);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&picture);
    paintFlash(painter, picture.rect(), true);
  }
  // True if column x holds at least one yellow pixel. The red limit leaves out the black
  // background and the blue limit leaves out white; the margins allow for softened edges.
  const auto yellowIn = [&](int x) {
    for (int y = 0; y < picture.height(); ++y) {
      const QColor c = picture.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 150 && c.blue() < 120) return true;
    }
    return false;
  };
  int left = -1, right = -1;
  for (int x = 0; x < picture.width(); ++x)
    if (yellowIn(x)) {
      if (left < 0) left = x;
      right = x;
    }
  // Column 0 must be free of yellow. This also fails when nothing was painted, as left is then
  // still -1, a case the check on the right end would let through.
  EXPECT_GT(left, 0) << "the frame's left end is cut";
  EXPECT_LT(right, picture.width() - 1) << "the frame's right end is cut";
}

TEST_F(AsRunWindowTest, ExportDialogWritesAndToasts) {
  push(Kind::Marker, "Marker", 0, "", "Goal");
  const QString path = dir.filePath("log.csv");
  {
    test::ModalAnswers answers({test::fileAnswer(path)});
    exportWithDialog(nullptr, "csv", 0);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Goal"));
  EXPECT_TRUE(test::toastTexts().join("|").contains("Saved "));
  // A cancelled dialog and an unknown kind write nothing.
  {
    // The empty path stands for a cancelled dialog. The count of one shows that the unknown kind
    // returns before a dialog is opened.
    test::ModalAnswers answers({test::fileAnswer("")});
    exportWithDialog(nullptr, "edl", 0);
    exportWithDialog(nullptr, "pdf", 0);
    EXPECT_EQ(answers.count(), 1);
  }
}

TEST_F(AsRunWindowTest, ChaptersDialogKeepsItsRangeAndStoresTheOption) {
  push(Kind::Marker, "Marker", 0, "", "Goal");
  openYouTubeChapters(0);
  QWidget* dialog = youTubeChaptersDialog();
  ASSERT_TRUE(dialog);
  // Opening again reuses the dialog and ignores the new range, so a choice already made in it is
  // not lost.
  openYouTubeChapters(1);
  EXPECT_EQ(youTubeChaptersDialog(), dialog);
  auto* range = dialog->findChild<QComboBox*>();
  EXPECT_EQ(range->currentData().toInt(), 0);
  bool suffix = false;
  for (QLabel* l : dialog->findChildren<QLabel*>())
    suffix |= l->text().contains(QString::fromUtf8(" \u2014 no recording yet, using the session"));
  EXPECT_TRUE(suffix);
  auto* check = dialog->findChild<QCheckBox*>();
  ASSERT_TRUE(check);
  // Flips whatever the default is, so the test does not depend on it. The option is stored at
  // once, without closing the dialog.
  check->setChecked(!check->isChecked());
  EXPECT_EQ(asrun::options().chaptersProgram, check->isChecked());
  // YouTube accepts a chapter list only if its first entry is at 00:00.
  EXPECT_TRUE(dialog->findChild<QPlainTextEdit*>()->toPlainText().startsWith("00:00 "));
}

}  // namespace
}  // namespace brv::insight
