/*
 * Drives a whole MainWindow, built on the shared Engine, and checks what its widgets show. The
 * usual path is to change production or settings in the Store, call refresh, and read texts,
 * tooltips, geometry or hidden flags back. The Store, qApp and the function hooks are shared by
 * the process, so the fixture starts its tests from default state, and tests that install a hook
 * clear it at their end. Several tests process pending events before they read sizes, because Qt
 * lays widgets out in posted events. The bar helpers and MonitorSplitter are checked on their own,
 * without a window.
 */
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "main_window_support.h"
#include "test_support.h"
#include "ui/cards/input_card.h"
#include "ui/cards/input_card_list.h"
#include "ui/kit/button.h"
#include "ui/kit/open_files.h"
#include "ui/kit/theme.h"
#include "ui/main/bar_helpers.h"
#include "ui/main/monitor_splitter.h"
#include "ui/main_window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/monitors_panel.h"
#include "ui_kit_support.h"

namespace brv {

namespace {

using test::MainWindowFixture;

// Sets the lower splitter's content width to `content` pixels at once.
void setLowerContentWidth(MainWindow& w, int content) {
  // The splitter's own width also covers the handle between its two areas, so the handle is added:
  // for a content of 1000 the two sizes then add up to 1000.
  w.lowerSplitter->resize(content + w.lowerSplitter->handleWidth(), 200);
}

}  // namespace

TEST_F(MainWindowFixture, OpensAt1280x760WithTheDefaultSplitsAndMinimumWidths) {
  MainWindow w(Engine::get());
  test::showUnseen(w);
  // Layout requests are posted events, so they must run before any size is read.
  test::processPending();
  // 1280 wide unless the bars need more.
  EXPECT_EQ(w.size(), QSize(std::max(1280, w.minimumSizeHint().width()), 760));
  EXPECT_EQ(w.mainSplitter->widget(0)->sizePolicy().verticalStretch(), 5);
  EXPECT_EQ(w.mainSplitter->widget(1)->sizePolicy().verticalStretch(), 4);
  // The monitors show: a thin handle without the hidden-monitors tooltip,
  // and the two areas at 5 to 4.
  EXPECT_EQ(w.mainSplitter->handleWidth(), 3);
  EXPECT_TRUE(w.mainSplitter->handle(1)->toolTip().isEmpty());
  const QList<int> heights = w.mainSplitter->sizes();
  ASSERT_EQ(heights.size(), 2);
  // Heights of 500 and 400 give 500 * 4 / 400 = 5. The tolerance is for rounding to whole pixels:
  // 403 and 322 give 5.006.
  EXPECT_NEAR(heights[0] * 4.0 / heights[1], 5.0, 0.05) << heights[0] << " vs " << heights[1];
  EXPECT_EQ(w.lowerSplitter->widget(0)->sizePolicy().horizontalStretch(), 1);
  EXPECT_EQ(w.lowerSplitter->widget(1)->sizePolicy().horizontalStretch(), 2);
  // These two minimum widths are also the limits that the panel width test below counts on.
  EXPECT_EQ(w.inputList->minimumWidth(), 220);
  EXPECT_EQ(w.panelArea->minimumWidth(), 240);
  EXPECT_EQ(w.topBar->height(), 26);
  EXPECT_TRUE(w.panelArea->isHidden());  // no bottom panel asked for
}

TEST_F(MainWindowFixture, TitleFollowsThePresetPathNameAndUnsavedFlag) {
  // A path wins over the name, and only its file name is shown. Without a path the name stands
  // alone, and with neither the dash goes too. The star for unsaved changes is independent of
  // both.
  struct Case {
    std::optional<std::string> path;
    std::string name;
    bool unsaved;
    QString title;
  } cases[] = {
      {"/tmp/shows/evening.brvp", "Evening", true, "Brivane - evening.brvp *"},
      {std::nullopt, "Evening", false, "Brivane - Evening"},
      {std::nullopt, "", false, "Brivane"},
      {std::nullopt, "", true, "Brivane *"},
  };
  // One window goes through all the rows, so each title must fully replace the one before it,
  // including a star or a name that no longer applies.
  MainWindow w(Engine::get());
  for (const Case& c : cases) {
    Store::get().production.presetPath = c.path;
    Store::get().production.presetName = c.name;
    Store::get().production.unsaved = c.unsaved;
    w.updateTitle();
    EXPECT_EQ(w.windowTitle(), c.title);
  }
}

TEST_F(MainWindowFixture, DropOpensTheLocalFilesAndRefusesAWebAddressAlone) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.png"), b = dir.filePath("b.mp4");
  // The files are really written, so the dropped addresses name files that exist.
  test::writeFile(a, "x");
  test::writeFile(b, "x");
  QStringList opened;
  // The runner stands in for running the function and collects the Value of each call. It refers
  // to the local list, so it is taken out again on the last line of the test; the checks between
  // are EXPECTs, which do not return early.
  setFileFunctionRunner(
      [&](const FunctionCall& call) { opened << QString::fromStdString(call.at("Value")); });
  // dropEvent is protected in QWidget; the using declaration makes it callable from the lambda
  // below.
  struct DropWindow : MainWindow {
    DropWindow() : MainWindow(Engine::get()) {}
    using MainWindow::dropEvent;
  } w;
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts the event as refused, so a true result can come only from the window accepting it.
    event.ignore();
    w.dropEvent(&event);
    // Openings that the handler leaves for the event loop are run before the caller counts them.
    test::processPending();
    return event.isAccepted();
  };
  // A mixed drop is accepted for its local files: three addresses go in and two are opened, the
  // web address being passed over.
  EXPECT_TRUE(drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl("https://example.org/c.mp4")}));
  EXPECT_EQ(opened.size(), 2);
  opened.clear();
  EXPECT_FALSE(drop({QUrl("https://example.org/c.mp4")}));
  EXPECT_TRUE(opened.isEmpty());
  setFileFunctionRunner({});
}

// Stops the quit events that reach it: an accepted Quit would end the
// application's event loops, and every later modal loop of the test
// program would return at once. Installed before the window, it sees a
// Quit after the window's own filter has.
class QuitSwallower : public QObject {
 public:
  // A filter on the application object is handed the events of every object in the main thread, so
  // both the receiver and the type are checked. Returning true ends the delivery; everything else
  // goes on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::Quit) return true;
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(MainWindowFixture, QuitAsksOnceAndAClosedWindowIsNotAskedAgain) {
  Store::get().settings.options.confirmExit = true;
  // Declared before the window, so it is destroyed after it and still stops a Quit for as long as
  // the window lives.
  QuitSwallower swallower;
  qApp->installEventFilter(&swallower);
  MainWindow w(Engine::get());
  test::showUnseen(w);
  {
    // Answering No must leave the window open. The inner block ends this helper before the next
    // one is made, so each counts its own questions.
    test::ModalAnswers answers({test::press("No")});
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(answers.count(), 1);
    EXPECT_TRUE(w.isVisible());
  }
  test::ModalAnswers answers({test::press("Yes")});
  w.close();
  EXPECT_EQ(answers.count(), 1);
  EXPECT_FALSE(w.isVisible());
  // The window has already been closed with a Yes, so this Quit must not raise a second question:
  // the count stays at 1.
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(qApp, &quit);
  EXPECT_EQ(answers.count(), 1);
}

TEST_F(MainWindowFixture, BottomPanelFollowsTheTabsAsked) {
  test::MainWindowFixture::addTypedInput("l1", "List", "Songs");
  MainWindow w(Engine::get());
  test::showUnseen(w);
  // The mixer page comes before the list when both are asked for. With nothing asked for, the area
  // is hidden but the stack still stands on the mixer page, which is why the last row names a page
  // as well.
  struct Case {
    bool mixer, replay, list;
    bool visible;
    const char* page;
  } cases[] = {
      {true, true, true, true, "mixer"},  // no replay panel here: the mixer page
      {true, false, true, true, "mixer"},
      {false, false, true, true, "listPanel"},
      {false, false, false, false, "mixer"},
  };
  for (const Case& c : cases) {
    // The tab is chosen before the flags are written, because showBottomTab can change the mixer
    // flag itself. In this order refresh reads exactly the values of the row.
    w.showBottomTab(c.list ? "List" : "");
    Store::get().production.ui.audioMixerVisible = c.mixer;
    Store::get().production.ui.replayVisible = c.replay;
    w.refresh();
    EXPECT_EQ(!w.panelArea->isHidden(), c.visible);
    EXPECT_EQ(w.panelStack->currentWidget()->objectName(), c.page);
  }
  w.showBottomTab("Audio");
  w.showBottomTab("");
  // Closing the panel is kept in two places that differ on purpose: the layout file says None,
  // while the production still remembers the last tab that had a name.
  EXPECT_EQ(QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).value("bottomPanel").toString(), "None");
  EXPECT_EQ(Store::get().production.ui.bottomTab, "Audio");  // an empty name leaves it
  EXPECT_FALSE(Store::get().production.ui.audioMixerVisible);
}

TEST_F(MainWindowFixture, PanelWidthsComeFromTheStoredOrDefaultWidthClamped) {
  MainWindow w(Engine::get());
  // The stored width comes first, then the preferred one, then a default of 420 for List and 320
  // for Audio. The result is held between the panel's minimum and what the input list leaves: 100
  // is raised to 240, and 900 of 1000 is cut to 1000 - 220 = 780.
  struct Case {
    const char* name;
    std::optional<int> stored;
    int preferred;
    int content;
    int width;
  } cases[] = {
      {"List", std::nullopt, 0, 1000, 420}, {"List", 100, 0, 1000, 240},
      {"List", 900, 0, 1000, 780},          {"Audio", std::nullopt, 500, 1600, 500},
      {"Audio", std::nullopt, 0, 1600, 320},
  };
  for (const Case& c : cases) {
    QSettings layout(Paths::prefsFile("layout"), QSettings::IniFormat);
    // The mixer keeps its width under a key of its own; the List panel's key is made from its
    // name.
    const QString key = QString(c.name) == "Audio" ? "mixerWidth" : QString("panelWidth/") + c.name;
    // A row without a stored width removes the key, so that a value left by an earlier row cannot
    // stand in for the default.
    if (c.stored)
      layout.setValue(key, *c.stored);
    else
      layout.remove(key);
    layout.sync();
    // A hidden child takes no room in a QSplitter, so the area has to be shown before its width
    // means anything. The content width must also be set before the panel width is applied, since
    // the upper limit depends on it.
    w.panelArea->show();
    setLowerContentWidth(w, c.content);
    w.setMixerPreferredWidth(c.preferred);
    w.applyPanelWidth(c.name);
    EXPECT_EQ(w.lowerSplitter->sizes().value(1), c.width) << c.name;
    // The input list gets all that the panel leaves, so the two sizes always fill the content:
    // 1000 - 420 = 580 in the first row.
    EXPECT_EQ(w.lowerSplitter->sizes().value(0), c.content - c.width) << c.name;
    EXPECT_EQ(w.currentPanel, c.name);
  }
}

TEST_F(MainWindowFixture, ARefreshThatChangesNothingPlacesNothing) {
  MainWindow w(Engine::get());
  test::showUnseen(w);
  test::processPending();
  // The first refresh settles whatever opening the window left to do. Only the second one, which
  // finds the same state, is measured against the counter.
  w.refresh();
  const int placed = w.placements;
  auto* line = w.panelArea->findChild<QWidget*>("panelLine");
  const QString sheet = line->styleSheet();
  w.refresh();
  EXPECT_EQ(w.placements, placed);
  EXPECT_EQ(line->styleSheet(), sheet);
}

TEST_F(MainWindowFixture, BadgesShowTheirOutputsAndArePlacedOncePerChange) {
  MainWindow w(Engine::get());
  test::showUnseen(w);
  test::processPending();
  const int placed = w.placements;
  OutputStatus& o = Store::get().production.outputStatus;
  o.recording = true;
  // Three outputs turn on here, the recording and two SRT outputs, yet one refresh may place the
  // badges only once.
  o.srt = {true, true, false};
  o.srtConnected = {false, false, false};
  w.refresh();
  EXPECT_EQ(w.placements, placed + 1);
  QStringList shown;
  for (Btn* b : w.badges)
    if (!b->isHidden()) shown << b->text();
  EXPECT_EQ(shown, QStringList({"REC", "SRT"}));
  // SRT 1 and 2 are on and neither is connected, which is a warning. The tooltip counts from 1, so
  // entries 0 and 1 read as outputs 1 and 2.
  EXPECT_TRUE(w.badges[4]->isWarn());
  EXPECT_EQ(w.badges[4]->toolTip(), "SRT Output 1, 2 on, waiting for the connection");
  // One connected output is enough to turn the SRT badge from warning to live, and the tooltip
  // then names only the connected one.
  o.srtConnected = {false, true, false};
  o.streaming = {false, true, false, true};
  // Streaming goes the other way: streams 2 and 4 run, and the lost connection of stream 4 alone
  // makes the badge a warning.
  o.streamingDown = {false, false, false, true};
  w.refresh();
  EXPECT_TRUE(w.badges[4]->isLive());
  EXPECT_EQ(w.badges[4]->toolTip(), "SRT Output 2 connected");
  EXPECT_TRUE(w.badges[1]->isWarn());
  EXPECT_EQ(w.badges[1]->toolTip(), "Streaming: no connection on Stream 4, reconnecting");
  // A solo on an audio bus has a badge too, although it is no output.
  Store::get().production.audio.buses[2].solo = true;
  w.refresh();
  EXPECT_FALSE(w.badges[5]->isHidden());
}

TEST_F(MainWindowFixture, BadgesStandLeftOfTheTransitionButtonWhenThePanelIsAtTheBottom) {
  Store::get().settings.options.transitionDisplay.position = "Bottom Left";
  MainWindow w(Engine::get());
  test::showUnseen(w);
  Store::get().production.outputStatus.recording = true;
  Store::get().production.outputStatus.srt = {true};
  w.monitors->refresh();
  w.refresh();
  const QRect panel = w.transitionPanelButton->geometry();
  const QRect rec = w.badges[0]->geometry(), srt = w.badges[4]->geometry();
  // QRect::right() is the last column inside the rectangle, so a difference of 5 leaves 4 free
  // pixels. In the same way the 9 below leaves 8.
  EXPECT_EQ(rec.right(), panel.left() - 5);
  // The row grows leftwards from the button. SRT stands directly beside REC although other badges
  // lie between them in the list: hidden ones take no room.
  EXPECT_EQ(srt.right(), rec.left() - 5);
  EXPECT_EQ(w.fullscreenButton->geometry().right(), w.pauseButton->geometry().left() - 9);
}

TEST_F(MainWindowFixture, LockStopsTheOutputButtonsButNotPlayList) {
  MainWindow w(Engine::get());
  test::WarningLog log;  // the functions are not built here: each run logs its failure
  Store::get().production.ui.locked = true;
  // No question is expected, so there are no answers; the helper is here for its count.
  test::ModalAnswers answers({});
  for (Btn* b : {w.recordButton, w.ziredButton, w.externalButton, w.ndiButton, w.srtButton,
                 w.omtButton})
    b->click();
  w.streamButton->main->click();
  // A function that ran would have logged its failure, so an empty log shows that the lock stopped
  // all six clicks before anything ran.
  EXPECT_TRUE(log.all().isEmpty()) << log.all().join('\n').toStdString();
  EXPECT_EQ(answers.count(), 0);
  w.playListButton->click();
  // Here the logged failure is the proof wanted: the click went through in spite of the lock.
  EXPECT_GT(log.count("PlayList"), 0);
}

TEST_F(MainWindowFixture, NdiOnTheNinthSlotOnlyIsNotSetUp) {
  AppSettings& s = Store::get().settings;
  // Ten slots, so that both sides of the limit exist: index 8 is the ninth slot and does not count
  // as set up, index 7 is the eighth and does.
  s.outputs.slots.resize(10);
  s.outputs.slots[8].ndi = true;
  EXPECT_FALSE(networkOutputSetUp(s, "NDI"));
  MainWindow w(Engine::get());
  w.refresh();
  EXPECT_TRUE(w.ndiButton->toolTip().startsWith("No NDI output is set up"));
  s.outputs.slots[7].ndi = true;
  w.refresh();
  EXPECT_EQ(w.ndiButton->toolTip(), "NDI outputs are sending. Click to stop them all");
  EXPECT_TRUE(w.ndiButton->isLive());
}

// A network output that is not set up opens Settings on its page and says
// why over it: the toast comes after the window, so the window opening
// does not cover it, and stands where the operator now looks.
TEST_F(MainWindowFixture, ANetworkOutputNotSetUpSaysSoOverTheSettingsItOpens) {
  QWidget settings;
  // Placed clear of the main window, which covers 640 by 400 from the corner, so the centre of the
  // toast can lie over only one of the two.
  settings.setGeometry(700, 420, 600, 400);
  QString opened;
  // Takes the place of opening the real Settings: it notes the page asked for and shows the plain
  // widget. The registry entry below makes that widget the settings window.
  UiCatalog::openSettings() = [&](const QString& page) {
    opened = page;
    settings.show();
  };
  DialogRegistry::addWindow("settings", [&settings]() -> QObject* { return &settings; });
  // Toasts are top-level widgets found by object name, so one left from an earlier test would be
  // mistaken for this one.
  test::clearToasts();
  {
    MainWindow w(Engine::get());
    w.setGeometry(0, 0, 640, 400);
    w.show();
    w.ndiButton->click();
    EXPECT_EQ(opened, "Outputs / NDI / OMT / SRT");
    QLabel* toast = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
      if (shown->objectName() == "brvToast" && shown->isVisible())
        toast = static_cast<QLabel*>(shown);
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->text().startsWith("No NDI output is set up")) << toast->text().toStdString();
    EXPECT_TRUE(settings.geometry().contains(toast->geometry().center()))
        << "over the Settings window, not the main window";
  }
  test::clearToasts();
  // The hook and the registry entry refer to locals of this test and would dangle after it
  // returns.
  UiCatalog::openSettings() = nullptr;
  DialogRegistry::windows().erase("settings");
}

// A failed recording says so on the Record button and in the status bar,
// with its reason, until a recording runs again.
TEST_F(MainWindowFixture, AFailedRecordingIsShownWithItsReason) {
  MainWindow w(Engine::get());
  OutputStatus& o = Store::get().production.outputStatus;
  // A reason without a running recording is what counts as failed; the reason must reach both
  // tooltips word for word.
  o.recordingError = "no picture was written in 00:00:04";
  w.refresh();
  EXPECT_TRUE(w.recordButton->isWarn());
  EXPECT_TRUE(w.recordButton->toolTip().contains("no picture was written in 00:00:04"));
  EXPECT_EQ(w.statusRecTime->text(), "REC FAILED");
  EXPECT_TRUE(w.statusRecTime->toolTip().contains("no picture was written in 00:00:04"));
  o.recording = true;
  o.recordingError.reset();
  w.refresh();
  EXPECT_FALSE(w.recordButton->isWarn());
  EXPECT_TRUE(w.statusRecTime->text().startsWith("REC "));
  // The prefix checked above also fits REC FAILED, so the failure text has to be ruled out
  // separately.
  EXPECT_NE(w.statusRecTime->text(), "REC FAILED");
}

// A failed stream says so on the Stream button and in the status bar, with
// its reason, beside a destination that still runs, until it starts again.
TEST_F(MainWindowFixture, AFailedStreamIsShownWithItsReason) {
  MainWindow w(Engine::get());
  OutputStatus& o = Store::get().production.outputStatus;
  // Entry 1 is the second destination, shown as Stream 2.
  o.streamingError[1] = "no picture was written in 00:00:04";
  w.refresh();
  EXPECT_TRUE(w.streamButton->main->isWarn());
  EXPECT_TRUE(
      w.streamButton->main->toolTip().contains("Stream 2: no picture was written in 00:00:04"));
  EXPECT_EQ(w.statusStreamTime->text(), "STREAM FAILED");
  EXPECT_TRUE(
      w.statusStreamTime->toolTip().contains("Stream 2: no picture was written in 00:00:04"));
  // Stream 1 now runs while stream 2 stays failed. The status has to show both, and the failure
  // then carries its number, since STREAM FAILED alone would seem to speak for the running one
  // too.
  o.streaming[0] = true;
  w.refresh();
  const QString both = w.statusStreamTime->text();  // the running time, then the failure
  EXPECT_TRUE(both.startsWith("STREAM ") && both.contains(':') &&
              both.endsWith("  STREAM 2 FAILED"))
      << both.toStdString();
  // An empty reason means no failure, and stream 1 is still running: the warning goes and the
  // tooltip returns to its plain text.
  o.streamingError[1].clear();
  w.refresh();
  EXPECT_FALSE(w.streamButton->main->isWarn());
  EXPECT_FALSE(w.statusStreamTime->text().contains("FAILED"));
  EXPECT_EQ(w.streamButton->main->toolTip(), "Start or stop Streaming");
  o = {};
}

TEST_F(MainWindowFixture, OpenMenuHoldsTheRecentPresetsThenClear) {
  MainWindow w(Engine::get());
  QStringList texts;
  // The answer reads the entries while the menu is open, with a dash for a separator, and closes
  // it so that showOpenMenu can return.
  test::ModalAnswers answers({[&](QWidget& modal) {
    for (QAction* a : static_cast<QMenu&>(modal).actions())
      texts << (a->isSeparator() ? QString("-") : a->text());
    modal.close();
  }});
  w.showOpenMenu(QPoint(0, 0));
  // Without recent presets there is nothing to divide, so Clear stands without a separator.
  EXPECT_EQ(texts, QStringList({"Clear"}));
  Store::get().settings.recentPresets = {"/a/one.brvp", "/a/two.brvp"};
  // Both answers append to the same list, so the first menu's entries are dropped before the
  // second opens.
  texts.clear();
  test::ModalAnswers again({[&](QWidget& modal) {
    for (QAction* a : static_cast<QMenu&>(modal).actions())
      texts << (a->isSeparator() ? QString("-") : a->text());
    modal.close();
  }});
  w.showOpenMenu(QPoint(0, 0));
  EXPECT_EQ(texts, QStringList({"/a/one.brvp", "/a/two.brvp", "-", "Clear"}));
}

TEST_F(MainWindowFixture, StatusBarShowsTheFormatStatisticsAndRunningClocks) {
  MainWindow w(Engine::get());
  test::showUnseen(w);
  OutputStatus& o = Store::get().production.outputStatus;
  o.streaming = {true};
  o.streamingDown = {true};
  // The start is in milliseconds since the epoch, 5 seconds back. The check leaves the last digit
  // open, so a run that is up to 4 seconds slow still passes.
  o.streamingStart = double(QDateTime::currentMSecsSinceEpoch() - 5000);
  w.refresh();
  EXPECT_TRUE(w.statusStreamTime->text().startsWith("STREAM 00:00:0"));
  EXPECT_TRUE(w.statusStreamTime->text().endsWith("  NO CONNECTION"));
  EXPECT_TRUE(w.statusStreamTime->styleSheet().contains("#FFC000"));
  // With the connection back the clock keeps running and only its colour changes.
  o.streamingDown = {false};
  w.refresh();
  EXPECT_TRUE(w.statusStreamTime->styleSheet().contains("#FF6060"));
  // The basic view hides the statistics but keeps the format.
  Store::get().production.ui.basic = true;
  w.refresh();
  EXPECT_TRUE(w.statusStats->isHidden());
  EXPECT_FALSE(w.statusFormat->isHidden());
  EXPECT_FALSE(w.statusFormat->text().isEmpty());
}

TEST(BarHelpers, ElapsedTextAndNumberList) {
  const std::int64_t now = 1'000'000'000'000;
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
  EXPECT_EQ(elapsedText(double(now - 3725'000), now), "01:02:05");
  // 360,000 seconds are 100 hours: the hours neither wrap into days nor stop at two digits.
  EXPECT_EQ(elapsedText(double(now - 360'000'000), now), "100:00:00");
  // Entries 0 and 2 are set and are counted from 1.
  EXPECT_EQ(numberList({true, false, true}), "1, 3");
  EXPECT_EQ(numberList({false}), "");
}

TEST(BarHelpers, BugReportLinkLeavesOutEmptyValues) {
  // The values travel in the fragment, after the hash. An empty system name leaves out its whole
  // key, not just the value, and an empty base address gives no link at all.
  EXPECT_EQ(bugReportUrl("https://example.org", "1.2", "").toString(),
            "https://example.org/brivane/bugs/#new&v=1.2");
  EXPECT_EQ(bugReportUrl("https://example.org", "1.2", "Debian 12").fragment(QUrl::FullyEncoded),
            "new&v=1.2&os=Debian%2012");
  EXPECT_TRUE(bugReportUrl("", "1.2", "x").isEmpty());
}

TEST_F(MainWindowFixture, StoredCollapsedMonitorsComeBackAtFiveNinths) {
  MonitorSplitter splitter(nullptr);
  auto* top = new QWidget;
  auto* bottom = new QWidget;
  splitter.addWidget(top);
  splitter.addWidget(bottom);
  // 900 pixels for the two areas and 3 for the thin handle, so the sizes 400 and 500 fit exactly.
  splitter.resize(400, 900 + 3);
  splitter.setSizes({400, 500});
  // The height has to be remembered before the collapse, which sets it to 0.
  splitter.rememberMonitorsHeight();
  splitter.setSizes({0, 900});
  splitter.updateHandle();
  // With the monitors hidden the handle is wider and gains a tooltip; restoring takes both back.
  EXPECT_EQ(splitter.handleWidth(), 12);
  EXPECT_FALSE(splitter.handle(1)->toolTip().isEmpty());
  splitter.restoreMonitors();
  EXPECT_EQ(splitter.sizes().value(0), 400);
  EXPECT_EQ(splitter.handleWidth(), 3);
  EXPECT_TRUE(splitter.handle(1)->toolTip().isEmpty());

  MonitorSplitter fresh(nullptr);
  fresh.addWidget(new QWidget);
  fresh.addWidget(new QWidget);
  fresh.resize(400, 900 + 12);
  fresh.setSizes({0, 900});
  fresh.updateHandle();
  fresh.restoreMonitors();
  // This splitter was never told to remember a height, so it falls back to 5/9: 500 of 900. The
  // tolerance covers the handle shrinking from 12 to 3, which frees 9 pixels: 909 * 5 / 9 = 505.
  EXPECT_NEAR(fresh.sizes().value(0), 900 * 5 / 9, 5);
}

// The List panel at the width the main window opens with: the input combo
// keeps its minimum and every button is whole, inside the panel.
TEST_F(MainWindowFixture, ListPanelKeepsItsControlsWholeAtTheOpeningWidth) {
  test::MainWindowFixture::addTypedInput("l1", "List", "Songs");
  MainWindow w(Engine::get());
  test::showUnseen(w);
  w.showBottomTab("List");
  w.refresh();
  test::processPending();
  // An ASSERT, because the checks that follow are about this page and mean nothing on another one.
  ASSERT_EQ(w.panelStack->currentWidget(), w.listPanel);
  w.resize(1280, 760);
  test::processPending();
  QWidget* panel = w.listPanel;
  auto* combo = panel->findChild<QComboBox*>();
  ASSERT_TRUE(combo);
  EXPECT_GE(combo->width(), 220);
  const QList<Btn*> buttons = panel->findChildren<Btn*>();
  ASSERT_EQ(buttons.size(), 8);
  QList<QWidget*> controls{combo};
  for (Btn* b : buttons) controls << b;
  for (QWidget* c : controls) {
    const QString name =
        c == combo ? QString("combo") : static_cast<Btn*>(c)->text() + c->toolTip();
    EXPECT_GE(c->width(), c->sizeHint().width()) << name.toStdString();
    // Controls may sit inside nested widgets, so their corners are mapped to the panel before the
    // rectangles are compared.
    const QRect inPanel(c->mapTo(panel, QPoint(0, 0)), c->size());
    EXPECT_TRUE(panel->rect().contains(inPanel)) << name.toStdString();
  }
  // The item list still takes the rest of the height.
  auto* list = panel->findChild<QListWidget*>();
  ASSERT_TRUE(list);
  EXPECT_GT(list->height(), 40);
}

}  // namespace brv

namespace brv {
namespace {

using LowWindow = test::MainWindowFixture;

// On a screen 520 pixels high the monitors keep their least height and the
// input list is lower than a card: the cards show whole, the title bar with
// the number and name as well as the buttons, over a shorter picture.
TEST_F(LowWindow, At1920x520TheCardsShowTheirTitleBarsAndButtons) {
  // The application's look, whose bars and buttons decide the room left.
  struct AppLook {
    // The member is initialised before the constructor body runs, so it holds the sheet from
    // before the change. The object is declared ahead of the window and so outlives it: the old
    // look returns only after the window is gone.
    QString before = qApp->styleSheet();
    AppLook() { qApp->setStyleSheet(theme::themed(theme::styleSheet())); }
    ~AppLook() { qApp->setStyleSheet(before); }
  } look;
  for (int i = 1; i <= 3; ++i)
    addTypedInput("k" + std::to_string(i), "Colour", "Camera " + std::to_string(i));
  MainWindow w(Engine::get());
  w.resize(1920, 520);
  test::showUnseen(w);
  auto* list = static_cast<InputCardList*>(w.inputList);
  // Mapped to the viewport, a card that is scrolled or cut off reaches outside its rectangle.
  const auto whole = [list](InputCard* card) {
    const QRect at(card->mapTo(list->viewport(), QPoint()), card->size());
    return list->viewport()->rect().contains(at);
  };
  // Cards are built and laid out over several events, so the state is waited for, not read once.
  ASSERT_TRUE(test::waitFor([&] {
    return list->cards().size() == 3 &&
           std::all_of(list->cards().begin(), list->cards().end(), whole);
  })) << "the list is "
      << list->viewport()->height() << " high, a card " << list->cards().front()->height();
  // Guards the test itself: if the list had room for a whole card, the checks below would pass
  // without any picture having been shortened.
  ASSERT_LT(list->viewport()->height(), list->cards().front()->wholeHeight())
      << "the list is lower than a card with its whole picture";
  for (InputCard* card : list->cards()) {
    const QRect inside = card->rect();
    for (QWidget* part : {card->titleBar, static_cast<QWidget*>(card->gearButton),
                          static_cast<QWidget*>(card->thumbnail)}) {
      const QRect at(part->mapTo(card, QPoint()), part->size());
      EXPECT_TRUE(inside.contains(at)) << card->key() << " " << part->metaObject()->className();
    }
    // The picture may shrink but must not vanish.
    EXPECT_GT(card->thumbnail->height(), 0);
  }
}

}  // namespace
}  // namespace brv
