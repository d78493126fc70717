// The Instant Replay Controller: buttons following the engine, the event
// table (rows, signature, drags, angle boxes), menus and the clipboard,
// wheel gestures, docking, the status and position bars, and the compact
// controller.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QWheelEvent>

#include "../ui/ui_kit_support.h"
#include "engine/engine.h"
#include "replay_fixture.h"
#include "show/replay/ui/replay_bars.h"
#include "show/replay/ui/replay_mini.h"
#include "show/replay/ui/replay_panel.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "ui/kit/shell.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

// Records the bottom tabs asked for.
class PanelShell : public UiShell {
 public:
  bool listShown() const override { return false; }
  // Besides noting the name, this mirrors the request in the store. An empty name turns the
  // replay's visibility off but leaves bottomTab as it was, so the last named tab is still known.
  void showBottomTab(const QString& name) override {
    tabs << name;
    Store::get().update(
        [&](ProductionState& p) {
          p.ui.replayVisible = name == "Replay";
          if (!name.isEmpty()) p.ui.bottomTab = name.toStdString();
        },
        false);
  }
  QWidget* openBigPreview(const std::string&) override { return nullptr; }
  QStringList tabs;
};

class ReplayPanelTest : public ReplayTest {
 protected:
  // The input has to exist before pictures are recorded into it. 250 pictures in 10 s means 40 ms
  // from one to the next, the frame length the wheel test counts with.
  ReplayPanelTest() {
    addReplay();
    record(kTen, 250);  // 10 s of both cameras
  }
  // Three events of the current list with distinct texts and tags.
  void threeEvents() {
    // Gives ids 40, 41 and 42 with in points at 0, 1000 and 2000 ms after kTen, each 2000 ms long,
    // so neighbours overlap. "Goal" stands in the text of event 40 and in the tags of event 41,
    // which lets a search prove that it looks at both. Camera 1 is the one angle ticked.
    replay->editCfg(
        [](ReplaySource& c) {
          for (int i = 0; i < 3; ++i) {
            ReplayEvent e;
            e.id = 40 + i;
            e.inPoint = kTen + 1000.0 * i;
            e.outPoint = kTen + 1000.0 * i + 2000;
            e.cameras = {1};
            e.text = i == 0 ? "Great Goal" : "other";
            if (i == 1) e.tags = {"Goal"};
            c.events.push_back(e);
          }
        },
        true);
  }
  // The rectangle is in the coordinates of the table's viewport, so mouse events built from this
  // point must be sent to the viewport and not to the table.
  static QPoint cellCentre(QTableWidget* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
  }
};

TEST_F(ReplayPanelTest, ButtonsFollowTheEngine) {
  ReplayPanel panel(Engine::get(), false, nullptr);
  EXPECT_TRUE(panel.isEnabled());
  // Two cameras: angle buttons 1 and 2 only; channel A shows camera 1.
  EXPECT_TRUE(panel.angleButtons[0][2]->isVisibleTo(&panel));
  // isVisibleTo asks whether the button would show if the panel did. The panel is never shown in
  // this test, so plain isVisible would be false for both buttons and prove nothing.
  EXPECT_FALSE(panel.angleButtons[0][3]->isVisibleTo(&panel));
  EXPECT_EQ(panel.angleButtons[0][1]->styleSheet(), replayui::kOnStyle);
  // Every mode is checked against all three buttons, so a button that stays lit from the mode
  // before fails as well as one that does not light.
  for (const auto& [mode, lit] : std::vector<std::pair<std::string, QPushButton*>>{
           {"A", panel.aButton}, {"B", panel.bButton}, {"AB", panel.abButton}}) {
    replay->setMode(mode);
    panel.refresh();
    for (QPushButton* b : {panel.aButton, panel.bButton, panel.abButton})
      EXPECT_EQ(b->styleSheet() == replayui::kOnStyle, b == lit) << mode;
  }
  // Speed presets and slider; a long list name widens its button.
  for (const auto& [speed, preset, slider] :
       std::vector<std::tuple<double, int, int>>{{0.5, 50, 50}, {1.5, -1, 100}, {0.333, 33, 33}}) {
    replay->setSpeed(speed);
    panel.refresh();
    // A preset of -1 stands for no button lit: 1.5 matches none, and the slider stops at its end,
    // 100. A speed of 0.333 is compared as whole percent and so lights 33.
    for (const auto& [p, b] : panel.speedButtons)
      EXPECT_EQ(b->styleSheet() == replayui::kOnStyle, p == preset) << speed;
    EXPECT_EQ(panel.speedSlider->value(), slider) << speed;
  }
  // The other direction: moving the slider sets the engine's speed, 37 becoming 0.37, without a
  // refresh.
  panel.speedSlider->setValue(37);
  EXPECT_DOUBLE_EQ(replay->speed(), 0.37);
  replay->editCfg([](ReplaySource& c) { c.eventNames = {"GA", "A much longer name", ""}; }, false);
  panel.refresh();
  EXPECT_EQ(panel.listButtons[0]->width(), 37);
  EXPECT_GT(panel.listButtons[1]->width(), 37);
  // The third name is empty, so the button falls back to the number of its list, counted from 1.
  EXPECT_EQ(panel.listButtons[2]->text(), "3");
  // Without a Replay input the panel is disabled and the table empty.
  threeEvents();
  panel.refresh();
  EXPECT_EQ(panel.table->rowCount(), 3);
  // This relies on the Replay input being the last one in the production, where the fixture's
  // addReplay left it.
  Store::get().production.inputs.pop_back();
  panel.refresh();
  EXPECT_FALSE(panel.isEnabled());
  EXPECT_EQ(panel.table->rowCount(), 0);
  // The signature goes with the rows. If it were kept, it would describe a table that is no longer
  // there.
  EXPECT_TRUE(panel.tableSignature.empty());
}

// Docked in a 1280 px main window the panel is about 900 wide: the
// transport row fits it and the recording label keeps its 130 px.
TEST_F(ReplayPanelTest, TheTransportRowFitsAPanelOfA1280PixelWindow) {
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  QWidget dock;  // no layout: the panel gets exactly the dock's width
  dock.resize(900, 420);
  // The dock is the parent and deletes the panel when it goes out of scope, so there is no delete
  // here.
  auto* panel = new ReplayPanel(Engine::get(), false, &dock);
  panel->setGeometry(0, 0, 900, 420);
  dock.show();
  // The layout runs from the event queue; without this the widths read below could be those from
  // before the panel was laid out.
  test::processPending();
  // The style sheet belongs to the whole application, so it is taken off again to keep it from
  // reaching later tests in the same process.
  qApp->setStyleSheet(QString());
  EXPECT_LE(panel->minimumSizeHint().width(), 900);
  EXPECT_EQ(panel->recordLabel->width(), 130);
  EXPECT_LE(panel->recordLabel->fontMetrics().horizontalAdvance(ReplayEngine::formatTime(kTen, true)),
            130);
  const QWidget* slider = panel->speedSlider;
  // The slider's right edge, in the panel's coordinates, must not pass the panel's own edge.
  EXPECT_LE(slider->mapTo(panel, QPoint(slider->width(), 0)).x(), panel->width());
}

TEST_F(ReplayPanelTest, TableShowsEventsAndRebuildsOnlyOnChange) {
  threeEvents();
  replay->editCfg(
      [](ReplaySource& c) {
        c.events[2].speed = 0.333;
        // An out point equal to the in point marks an event without a length, which shows dashes
        // in columns 2 and 3.
        c.events[1].outPoint = c.events[1].inPoint;
      },
      true);
  ReplayPanel panel(Engine::get(), false, nullptr);
  QTableWidget* t = panel.table;
  ASSERT_EQ(t->rowCount(), 3);
  // Five fixed columns and one for each of the two cameras. The camera columns, 5 and 6, carry the
  // tick boxes of the angles.
  EXPECT_EQ(t->columnCount(), 7);
  EXPECT_EQ(t->item(0, 0)->text(), "0040");
  EXPECT_EQ(t->item(1, 2)->text(), "--");
  EXPECT_EQ(t->item(1, 3)->text(), "--");
  EXPECT_EQ(t->item(0, 4)->text(), "--");
  EXPECT_EQ(t->item(2, 4)->text(), "33%");
  // A tag goes before the text: event 41 has the text "other", yet its cell reads "Goal". An event
  // without tags shows its text, as row 0 does further down.
  EXPECT_EQ(t->item(1, 5)->text(), "Goal");
  EXPECT_EQ(t->item(0, 5)->checkState(), Qt::Checked);
  EXPECT_EQ(t->item(0, 6)->checkState(), Qt::Unchecked);
  // The count is compared before and after: two refreshes without a change must leave it alone,
  // and one edit must raise it by exactly one.
  const int rebuilds = panel.rebuilds;
  panel.refresh();
  panel.refresh();
  EXPECT_EQ(panel.rebuilds, rebuilds);
  replay->editCfg([](ReplaySource& c) { c.events[0].text = "Edited"; }, true);
  panel.refresh();
  EXPECT_EQ(panel.rebuilds, rebuilds + 1);
  EXPECT_EQ(t->item(0, 5)->text(), "Edited");
  // Search: text and tags, blanks around, then cleared.
  replay->editCfg([](ReplaySource& c) { c.events[0].text = "Great Goal"; }, true);
  // The filter ignores case and outer blanks and acts at once, with no refresh call. It keeps
  // event 40 by its text and event 41 by its tag, and drops 42.
  panel.searchBox->setEditText("  goal ");
  EXPECT_EQ(t->rowCount(), 2);
  panel.clearSearch();
  EXPECT_EQ(t->rowCount(), 3);
  // Ticking camera 2 stores the sorted angles and turns the cell green.
  t->item(0, 6)->setCheckState(Qt::Checked);
  EXPECT_EQ(replay->eventById(40)->cameras, (std::vector<int>{1, 2}));
  EXPECT_EQ(t->item(0, 6)->background().color(), QColor("#006400"));
  // Selection goes to the engine; one event seeks to its in point.
  t->selectRow(1);
  EXPECT_EQ(replay->selectedIds, (std::set<int>{41}));
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen + 1000);
}

TEST_F(ReplayPanelTest, DraggingInOutAndSpeedCells) {
  threeEvents();
  replay->editCfg([](ReplaySource& c) { c.events[0].speed = 0.5; }, true);
  ReplayPanel panel(Engine::get(), false, nullptr);
  // Cells need a real size and a shown panel, since the drags aim at positions on the screen.
  panel.resize(1200, 600);
  panel.show();
  QWidget* vp = panel.table->viewport();
  const auto drag = [&](int column, int dx) {
    const QPoint from = cellCentre(panel.table, 0, column);
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    // A move event names no button of its own; the held left button is in the set of pressed
    // buttons, which is what marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    // Brings the table up to date with the edited event before the next drag starts from it.
    panel.refresh();
  };
  drag(1, 25);  // 2.5 tenths of 10 px: 3 steps of 500 ms
  EXPECT_DOUBLE_EQ(replay->eventById(40)->inPoint, kTen + 1500);
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen + 1500);
  drag(1, 3);  // below the 4 px threshold
  EXPECT_DOUBLE_EQ(replay->eventById(40)->inPoint, kTen + 1500);
  drag(1, 200);  // stops 500 ms before the out point
  // The out point lies at 2000 ms, so the limit is 1500 ms, where the first drag had already put
  // the in point.
  EXPECT_DOUBLE_EQ(replay->eventById(40)->inPoint, kTen + 1500);
  drag(4, 100);
  EXPECT_DOUBLE_EQ(replay->eventById(40)->speed, 1.0);
  // The first speed drag went from 0.5 to 1.0; this one runs far to the left and ends at 0.05, so
  // the speed stays above zero.
  drag(4, -240);
  EXPECT_DOUBLE_EQ(replay->eventById(40)->speed, 0.05);
}

TEST_F(ReplayPanelTest, ClipboardPastesWithFreshIdsIntoTheCurrentList) {
  threeEvents();
  replay->editCfg([](ReplaySource& c) { c.events[0].id = 41 - 3; }, true);  // ids 38, 41, 42
  replay->editCfg([](ReplaySource& c) { c.events.pop_back(); }, true);       // ids 38, 41
  ReplayPanel::eventClipboard() = {*replay->eventById(38), *replay->eventById(41)};
  // The copies claim another list, so the paste has to give them the current one, 0, for the check
  // below to hold.
  for (ReplayEvent& e : ReplayPanel::eventClipboard()) e.list = 3;
  replay->editCfg([](ReplaySource& c) { c.selectedList = 0; }, false);
  // The copies go in after event 38 in clipboard order. New ids count up from the highest in use,
  // 41, which gives 42 and 43; the next paste takes 44 and 45.
  ReplayPanel::pasteEvents(38, false);
  std::vector<int> ids;
  for (const ReplayEvent& e : cfg().events) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{38, 42, 43, 41}));
  EXPECT_EQ(replay->eventById(42)->list, 0);
  ReplayPanel::pasteEvents(-1, true);  // below the last row: appended
  EXPECT_EQ(cfg().events.back().id, 45);
  // The clipboard is static and outlives the panel and the test, so it is emptied for whatever
  // runs next.
  ReplayPanel::eventClipboard().clear();
}

TEST_F(ReplayPanelTest, MenusActOnTheSelectionAndTags) {
  threeEvents();
  replay->editCfg([](ReplaySource& c) { c.eventNames = {"Goals", ""}; }, false);
  ReplayPanel panel(Engine::get(), false, nullptr);
  panel.resize(1200, 600);
  panel.show();
  // No selection: the selection entries are off; Move To passes the index.
  {
    // Starts as the opposite of what is expected, so a menu without a "Cut" entry fails the check
    // too. The second block does the same the other way round.
    bool cutEnabled = true;
    // The answer must be in place before contextMenu is called, because the call waits in the open
    // menu until the answer closes it.
    ModalAnswers answers({[&](QWidget& m) {
      for (QAction* a : static_cast<QMenu&>(m).actions())
        if (a->text() == "Cut") cutEnabled = a->isEnabled();
      m.close();
    }});
    panel.contextMenu(QPoint(5, 5));
    EXPECT_FALSE(cutEnabled);
  }
  // With a selection: the list entries are the list names or numbers.
  replay->selectedIds = {40};
  {
    QStringList lists;
    bool cutEnabled = false;
    ModalAnswers answers({[&](QWidget& m) {
      for (QAction* a : static_cast<QMenu&>(m).actions()) {
        if (a->text() == "Cut") cutEnabled = a->isEnabled();
        if (a->text() == "Move To...")
          for (QAction* entry : a->menu()->actions()) lists << entry->text();
      }
      m.close();
    }});
    panel.contextMenu(QPoint(5, 5));
    EXPECT_TRUE(cutEnabled);
    // There are 20 entries although two names are set: the second name is empty and the rest are
    // absent, so those lists show their numbers.
    ASSERT_EQ(lists.size(), 20);
    EXPECT_EQ(lists.mid(0, 3), (QStringList{"Goals", "2", "3"}));
  }
  // Copy fills the clipboard from the selection.
  {
    ModalAnswers answers({pick("Copy")});
    panel.contextMenu(QPoint(5, 5));
  }
  ASSERT_EQ(ReplayPanel::eventClipboard().size(), 1u);
  EXPECT_EQ(ReplayPanel::eventClipboard()[0].id, 40);
  ReplayPanel::eventClipboard().clear();
  // Tags: one replaces the event's tags, "-" empties them, Add Tag adds once.
  {
    ModalAnswers answers({pick("FOUL")});
    panel.tagMenu(41, 0, QPoint(5, 5));
  }
  EXPECT_EQ(replay->eventById(41)->tags, (std::vector<std::string>{"FOUL"}));
  {
    ModalAnswers answers({pick("-")});
    panel.tagMenu(41, 0, QPoint(5, 5));
  }
  EXPECT_TRUE(replay->eventById(41)->tags.empty());
  // The second round adds a tag that is already known, and the tag list must still hold it once.
  // The answers run in order, first the menu and then the dialog it opens; the blanks around
  // "Save" are trimmed.
  for (int k = 0; k < 2; ++k) {
    ModalAnswers answers({pick("Add Tag..."), [](QWidget& m) {
                            static_cast<QInputDialog&>(m).setTextValue("  Save ");
                            static_cast<QDialog&>(m).accept();
                          }});
    panel.tagMenu(41, 0, QPoint(5, 5));
  }
  EXPECT_EQ(std::count(cfg().tags.begin(), cfg().tags.end(), "Save"), 1);
  EXPECT_EQ(replay->eventById(41)->tags, (std::vector<std::string>{"Save"}));
}

TEST_F(ReplayPanelTest, WheelGesturesStepSpeedAndJumpFrames) {
  ReplayPanel panel(Engine::get(), false, nullptr);
  panel.resize(1200, 600);
  panel.show();
  replay->setLive(false);
  replay->seek(kTen + 2000);
  replay->setSpeed(0.5);
  const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    // The turn is sent to a child label, so the gestures must also work with the pointer over a
    // widget inside the panel.
    QWidget* target = panel.recordLabel;
    QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(target, &event);
  };
  // Three turns of 40 add up to 120, one notch, so small deltas are summed and the speed rises by
  // a single step of 0.05.
  for (int i = 0; i < 3; ++i) wheel(40, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(replay->speed(), 0.55);
  const double before = replay->channels[0].position;
  wheel(360, Qt::ControlModifier);
  // 360 is three notches, and each moves one frame of 40 ms, 120 ms in all.
  EXPECT_DOUBLE_EQ(replay->channels[0].position, before + 3 * 40);
  // Without modifiers the wheel steps the speed only while a channel plays.
  replay->channels[0].playing = replay->channels[1].playing = false;
  wheel(120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(replay->speed(), 0.55);
  replay->channels[0].playing = true;
  wheel(-120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(replay->speed(), 0.5);
}

TEST_F(ReplayPanelTest, DockingKeepsOneUndockedWindow) {
  PanelShell shell;
  setUiShell(&shell);
  ReplayPanel docked(Engine::get(), false, nullptr);
  docked.dockButton->click();
  // The guarded pointer turns null when the window is deleted, which is what the wait further down
  // looks for.
  QPointer<QWidget> window = ReplayPanel::undockedWindow();
  ASSERT_TRUE(window);
  // Undocking asks the shell for a tab with an empty name, once; the second click must not ask
  // again.
  EXPECT_EQ(shell.tabs, QStringList{QString()});
  docked.dockButton->click();  // raises the same window
  EXPECT_EQ(ReplayPanel::undockedWindow(), window.data());
  EXPECT_EQ(shell.tabs.size(), 1);
  auto* inside = window->findChild<ReplayPanel*>();
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(inside->undocked);
  inside->dockButton->click();
  EXPECT_TRUE(waitFor([&] { return window.isNull(); }));
  EXPECT_EQ(shell.tabs.last(), "Replay");
  // The shell is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  setUiShell(nullptr);
}

TEST_F(ReplayPanelTest, BarsShowTheRunAndSeekInTheZoomWindow) {
  replayui::PositionBar bar;
  bar.resize(216, 26);  // 200 px of track
  replay->setLive(false);
  double s = 0;
  double e = 0;
  ASSERT_TRUE(bar.span(&s, &e));
  EXPECT_DOUBLE_EQ(s, kTen);
  // The track has a margin of 8 px on both sides: x = 8 is the start of the span and x = 208 its
  // end.
  EXPECT_DOUBLE_EQ(bar.timeAt(8), kTen);
  EXPECT_DOUBLE_EQ(bar.timeAt(216 - 8), e);
  // Zoomed to 60 s: 30 s before the playhead, never before the start.
  replay->seek(kTen + 5000);
  bar.zoomSeconds = 60;
  ASSERT_TRUE(bar.span(&s, &e));
  EXPECT_DOUBLE_EQ(s, kTen);
  // With the playhead at 5 s, the window would begin 25 s before the recording and reach 25 s past
  // its 10 s, so it is cut at both ends.
  EXPECT_DOUBLE_EQ(e, replay->recordedEnd(-1));
  bar.seekToX(8 + 100);
  EXPECT_DOUBLE_EQ(replay->channels[0].position, s + (e - s) / 2);

  // An event run: 40 s of material at 50 % left, the last clip red.
  replayui::StatusBar status;
  status.resize(400, 28);
  ReplayEngine::Channel& a = replay->channels[0];
  a.eventsActive = true;
  a.clip = ReplayEngine::Clip{7, 0, kTen, kTen + 20000, 0.5};
  a.position = kTen;
  a.queue = {ReplayEngine::Clip{8, 0, kTen, kTen + 20000, 0.5}};
  a.queueTotal = 2;
  replayui::StatusBar::Look look = status.look();
  // The current clip and the queued one hold 20 s each; 40 s at half speed take 80 s, shown as
  // 01:20.
  EXPECT_EQ(look.text, "0007 - 01:20.00   50%");
  EXPECT_EQ(look.background, "#047404");
  a.queue.clear();
  a.position = kTen + 10000;
  look = status.look();
  EXPECT_EQ(look.background, "#6E0000");
  // One clip of two is done and the second is half played: 1.5 / 2 of 400 px is 300.
  EXPECT_EQ(look.fillWidth, 300);  // half of the last of two clips
  a.eventsActive = false;
  a.clip.reset();
  replay->setLive(true);
  EXPECT_TRUE(status.look().text.startsWith("LIVE   "));
}

TEST_F(ReplayPanelTest, CompactControllerShowsSpeedAndRecording) {
  ReplayMini mini(nullptr);
  for (const auto& [speed, slider, label] : std::vector<std::tuple<double, int, QString>>{
           {0.333, 33, "33%"}, {0.5, 50, "50%"}, {1.25, 100, "125%"}}) {
    replay->setSpeed(speed);
    mini.refresh();
    // At 1.25 the slider stops at 100 while the label still tells the true speed, 125%.
    EXPECT_EQ(mini.speedSlider->value(), slider);
    EXPECT_EQ(mini.speedLabel->text(), label);
  }
  mini.speedSlider->setValue(40);
  EXPECT_DOUBLE_EQ(replay->speed(), 0.4);
  replay->setRecording(true);
  mini.refresh();
  EXPECT_EQ(mini.recordButton->styleSheet(), replayui::kRedStyle);
  replay->setRecording(false);
  mini.refresh();
  EXPECT_EQ(mini.recordButton->styleSheet(), replayui::kBaseStyle);
  EXPECT_EQ(mini.levels(), (std::array<float, 2>{0, 0}));
}

}  // namespace
}  // namespace brv::test
