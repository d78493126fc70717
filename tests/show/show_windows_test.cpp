// The rundown and playlist windows offscreen: the table and transport bar,
// edits through the table and the editor, the deferred refresh, the on-air
// display, the status line, the Output-monitor countdown and the playlist
// window's entries.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "app/module_ext.h"
#include "engine/status/alerts.h"
#include "show/playlist/ui/playlist_window.h"
#include "show/rundown/ui/live_display.h"
#include "show/rundown/ui/rundown_status.h"
#include "show/rundown/ui/rundown_window.h"
#include "show_fixture.h"
#include "ui/guides/monitor_guides.h"
#include "ui/kit/button.h"
#include "ui/kit/number_spin_box.h"
#include "ui/kit/theme.h"
#include "ui/kit/time_spin_box.h"
#include "ui/transitions/tbar.h"
#include "ui/ui_kit_support.h"

namespace brv::show {
namespace {

QStringList visibleToasts() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast" && w->isVisible()) out << static_cast<QLabel*>(w)->text();
  return out;
}

class ShowWindowTest : public test::ShowTest {
 protected:
  void TearDown() override {
    if (RundownWindow* w = rundownWindow()) delete w;
    if (playlist::PlayListWindow* w = playlist::playListWindow()) delete w;
    ShowTest::TearDown();
  }
  RundownWindow* open() {
    openRundown();
    return rundownWindow();
  }
};

TEST_F(ShowWindowTest, AnEmptyRundownOffersNothingToRun) {
  RundownWindow* w = open();
  ASSERT_NE(w, nullptr);
  openRundown();
  EXPECT_EQ(rundownWindow(), w);  // one window
  EXPECT_TRUE(w->selectedId.empty());
  EXPECT_FALSE(w->startBtn->isEnabled());
  EXPECT_FALSE(w->goBtn->isEnabled());
  EXPECT_EQ(w->goBtn->text(), QStringLiteral("GO  \u25B6  first segment"));
  EXPECT_FALSE(w->resetBtn->isEnabled());
  EXPECT_FALSE(w->stopBtn->isEnabled());
  EXPECT_TRUE(w->emptyHint->isVisibleTo(w));
  EXPECT_FALSE(w->nameEdit->isEnabled());
  EXPECT_FALSE(w->stepsHint->isVisibleTo(w));
}

// A segment a remote caller made is marked, on air too, and only the
// operator's Make Local turns it into the operator's.
TEST_F(ShowWindowTest, ARemoteCallersSegmentIsMarkedUntilMadeLocal) {
  Segment remote = seg("Theirs", 60);
  remote.origin = CallOrigin::Http;
  segments({remote, seg("Mine", 60)});
  RundownWindow* w = open();
  QTableWidget* t = w->table;
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("1 \u26A0"));
  EXPECT_EQ(t->item(0, 0)->toolTip(), "Came from a remote caller (HTTP)");
  EXPECT_EQ(t->item(1, 0)->text(), "2");
  rundown().next();
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("\u25B6 1 \u26A0"));
  w->selectedId = rundown().data.segments[1].id;
  w->refreshEditor();
  EXPECT_FALSE(w->makeLocalBtn->isVisibleTo(w));
  w->selectedId = rundown().data.segments[0].id;
  w->refreshEditor();
  ASSERT_TRUE(w->makeLocalBtn->isVisibleTo(w));
  w->makeLocalBtn->click();
  test::processPending();
  EXPECT_FALSE(rundown().data.segments[0].origin.remote());
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("\u25B6 1"));
  EXPECT_FALSE(w->makeLocalBtn->isVisibleTo(w));
}

// A segment's input reads whole in the Input column where the name fits its
// widest width, and whole as the cell's tooltip always.
TEST_F(ShowWindowTest, TheInputColumnShowsTheWholeNameAndItsTooltip) {
  Store::get().updateInput(
      keyOf(3), [](InputState& in) { in.title = "Remote guest from the studio"; }, true);
  segments({seg("Interview", 60, "3"), seg("Close", 30, "1")});
  RundownWindow* w = open();
  QTableWidget* t = w->table;
  const QString label = "3 Remote guest from the studio";
  ASSERT_EQ(t->item(0, 4)->text(), label);
  EXPECT_EQ(t->item(0, 4)->toolTip(), label);
  EXPECT_EQ(t->item(1, 4)->toolTip(), "1 Red");
  QFont bold = t->font();
  bold.setWeight(QFont::Bold);
  EXPECT_GE(t->columnWidth(4), QFontMetrics(bold).horizontalAdvance(label) + 6 + 6)
      << "the whole name fits the cell beside its indent and margin";
  // A name past the widest width is cut there and reads whole as its tooltip.
  const std::string longName(120, 'x');
  Store::get().updateInput(
      keyOf(3), [&](InputState& in) { in.title = longName; }, true);
  test::processPending();
  w->refreshTable();
  EXPECT_EQ(t->columnWidth(4), kInputColumnWidestWidth);
  EXPECT_EQ(t->item(0, 4)->toolTip(), "3 " + QString::fromStdString(longName));
}

// The Segment column fills what the other columns leave, and where the
// window is too narrow for all of them (a long input name widens the Input
// column) it keeps its usual width and the table scrolls: a segment's name
// is never cut to a sliver.
TEST_F(ShowWindowTest, TheSegmentColumnKeepsItsNamesReadable) {
  Store::get().updateInput(
      keyOf(1), [](InputState& in) { in.title = std::string(60, 'x'); }, true);
  segments({seg("Interview", 60, "1"), seg("Close", 30, "1")});
  // Opened on a screen that leaves it its narrowest width.
  auto w = std::make_unique<RundownWindow>();
  w->resize(900, 600);
  w->show();
  QTableWidget* t = w->table;
  QHeaderView* header = t->horizontalHeader();
  const auto others = [&] {
    int sum = 0;
    for (int c = 0; c < header->count(); ++c)
      if (c != 1) sum += header->sectionSize(c);
    return sum;
  };
  const QFontMetrics metrics(t->font());
  // As opened, wide, then leaving the Segment column 15 pixels of what the
  // other columns leave, then as narrow as the window goes.
  for (const int width : {0, 1600, -15, 900}) {
    SCOPED_TRACE(width);
    if (width > 0) w->resize(width, w->height());
    if (width < 0) w->resize(w->width() - t->viewport()->width() + others() - width, w->height());
    test::processPending();
    const int segment = t->columnWidth(1);
    EXPECT_GE(segment, 150);
    EXPECT_GE(segment, metrics.horizontalAdvance("Interview") + 12);
    if (t->viewport()->width() - others() > 150) {
      EXPECT_EQ(segment, t->viewport()->width() - others()) << "it fills the rest";
    }
  }
}

TEST_F(ShowWindowTest, TheTableFollowsTheShowAndEditsGoThroughTheModel) {
  Segment a = seg("Opening", 60, "1");
  a.transition = "Fade";
  a.transitionDuration = 750;
  a.steps = {{"Cut", "", "", 0}, {"Cut", "", "", 0}};
  a.notes = "x";
  Segment b = seg("Talk", 0);
  b.overlay = 2;
  b.overlayInput = "2";
  b.notes = "one\ntwo";
  segments({a, b, seg("End", 30)});
  RundownWindow* w = open();
  QTableWidget* t = w->table;
  ASSERT_EQ(t->rowCount(), 3);
  EXPECT_EQ(w->selectedId, rundown().data.segments[0].id);
  EXPECT_EQ(t->item(0, 4)->text(), "1 Red");
  EXPECT_EQ(t->item(0, 5)->text(), "Fade 750");
  EXPECT_EQ(t->item(1, 2)->text(), "open");
  EXPECT_EQ(t->item(1, 6)->text(), "2: 2 Green");
  EXPECT_EQ(t->item(0, 9)->text(), "[2 steps] x");
  EXPECT_FALSE(t->item(0, 9)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(t->item(1, 9)->flags() & Qt::ItemIsEditable);  // two lines
  EXPECT_TRUE(t->item(2, 9)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(t->item(0, 0)->data(kStatusRole).toInt(), kNext);

  rundown().next();
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("\u25B6 1"));
  EXPECT_EQ(t->item(0, 3)->text(), "12:00:00");
  EXPECT_EQ(w->startBtn->text(), "Show Running");
  EXPECT_FALSE(w->removeBtn->isEnabled());  // the segment on air
  EXPECT_FALSE(w->prevBtn->isEnabled());
  rundown().stop();
  EXPECT_EQ(w->startBtn->text(), "Resume");

  // Cells: a duration word, a refused duration, notes kept as typed.
  t->item(2, 2)->setText(" OPEN ");
  EXPECT_EQ(rundown().data.segments[2].duration, 0);
  t->item(2, 2)->setText("soon");
  EXPECT_EQ(rundown().data.segments[2].duration, 0);
  EXPECT_TRUE(visibleToasts().contains(
      "Invalid duration: use mm:ss, h:mm:ss, seconds or marked parts (1h 30m, 2min, 90s)"));
  t->item(2, 9)->setText("  spaced ");
  EXPECT_EQ(rundown().data.segments[2].notes, "  spaced ");
  t->item(2, 1)->setText("   ");
  EXPECT_EQ(rundown().data.segments[2].name, "End");

  // Toolbar: Add after the selection, Duplicate, Move, Remove.
  w->addBtn->click();
  ASSERT_EQ(rundown().data.segments.size(), 4u);
  EXPECT_EQ(rundown().data.segments[1].name, "Segment 4");
  EXPECT_EQ(w->selectedId, rundown().data.segments[1].id);
  w->duplicateBtn->click();
  EXPECT_EQ(rundown().data.segments[2].name, "Segment 4 (copy)");
  w->upBtn->click();
  EXPECT_EQ(rundown().data.segments[1].name, "Segment 4 (copy)");
  EXPECT_EQ(w->selectedId, rundown().data.segments[1].id);
  w->removeBtn->click();
  ASSERT_EQ(rundown().data.segments.size(), 4u);
  EXPECT_EQ(rundown().data.segments[1].name, "Segment 4");
  EXPECT_EQ(w->selectedId, rundown().data.segments[1].id);
  w->table->selectRow(0);  // the segment on air cannot go
  EXPECT_FALSE(w->removeBtn->isEnabled());
  w->removeSelected();
  EXPECT_EQ(rundown().data.segments.size(), 4u);
}

TEST_F(ShowWindowTest, TheEditorCommitsIntoTheSelectedSegment) {
  segments({seg("A", 60), seg("B", 60)});
  RundownWindow* w = open();
  w->durationEdit->setText(" 1h 2m ");
  Q_EMIT w->durationEdit->editingFinished();
  EXPECT_EQ(rundown().data.segments[0].duration, 3720);
  EXPECT_EQ(w->durationEdit->text(), "1:02:00");
  w->durationEdit->setText("abc");
  Q_EMIT w->durationEdit->editingFinished();
  EXPECT_EQ(rundown().data.segments[0].duration, 3720);
  EXPECT_EQ(w->durationEdit->text(), "1:02:00");  // what the segment keeps

  // A name deleted to nothing is refused whole: the segment keeps the name
  // it had, not the first letter left on the way.
  for (const QString typed : {"Ax", "x", ""}) {
    w->nameEdit->setText(typed);
    Q_EMIT w->nameEdit->textEdited(typed);
  }
  EXPECT_EQ(rundown().data.segments[0].name, "A");
  Q_EMIT w->nameEdit->editingFinished();
  EXPECT_EQ(w->nameEdit->text(), "A");
  w->nameEdit->setText("Aa");
  Q_EMIT w->nameEdit->textEdited("Aa");
  Q_EMIT w->nameEdit->editingFinished();
  w->nameEdit->setText("");
  Q_EMIT w->nameEdit->textEdited("");
  EXPECT_EQ(rundown().data.segments[0].name, "Aa") << "a new round starts from the name taken";

  // Notes typed for A and then B selected: they land in A, not in B.
  w->notesEdit->setPlainText("for A");
  w->table->selectRow(1);
  EXPECT_EQ(rundown().data.segments[0].notes, "for A");
  EXPECT_EQ(rundown().data.segments[1].notes, "");
  EXPECT_EQ(w->selectedId, rundown().data.segments[1].id);

  w->addStepBtn->click();
  w->addStepBtn->click();
  EXPECT_EQ(rundown().data.segments[1].steps.size(), 2u);
  EXPECT_EQ(w->stepsLayout->count(), 2);

  // An overlay past the list's eight (another build's) shows as stored, and
  // choosing the item shown keeps it.
  rundown().edit([](show::RundownData& d) { d.segments[1].overlay = 12; });
  test::processPending();
  EXPECT_EQ(w->overlayCombo->currentText(), "Overlay 12");
  Q_EMIT w->overlayCombo->activated(w->overlayCombo->currentIndex());
  EXPECT_EQ(rundown().data.segments[1].overlay, 12);
  Q_EMIT w->overlayCombo->activated(3);
  EXPECT_EQ(rundown().data.segments[1].overlay, 3);
}

// A step's Value its function would refuse when the segment goes on air is
// not kept, nor a prefix of it: the step keeps the value it had, and the
// field says why in the function's words and shows that value again.
TEST_F(ShowWindowTest, AStepsValueItsFunctionWouldRefuseIsNotKept) {
  segments({seg("A", 60)});
  rundown().edit([](show::RundownData& d) {
    d.segments[0].steps = {Step{"SetCountdown", "", "1:00", 0}};
  });
  RundownWindow* w = open();
  test::processPending();
  QLineEdit* value = nullptr;
  for (QLineEdit* e : w->stepsBox->findChildren<QLineEdit*>())
    if (e->placeholderText() == "Value") value = e;
  ASSERT_NE(value, nullptr);
  struct Case {
    std::vector<const char*> typed;  // one key at a time
    const char* kept;
    const char* refusal;  // nullptr: taken
  };
  for (const Case& c : {Case{{"1:3", "1:30"}, "1:30", nullptr},
                        Case{{"1", "1x", "1xy"},
                             "1:30",
                             "SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): 1xy"},
                        Case{{"2", "25"}, "25", nullptr}}) {
    test::clearToasts();
    for (const char* typed : c.typed) {
      value->setText(typed);
      Q_EMIT value->textEdited(typed);
    }
    Q_EMIT value->editingFinished();
    const std::string at = c.typed.back();
    EXPECT_EQ(rundown().data.segments[0].steps[0].value, c.kept) << at;
    EXPECT_EQ(value->text().toStdString(), c.kept) << at;
    if (c.refusal) {
      EXPECT_TRUE(test::toastTexts().join('\n').contains(c.refusal))
          << at << ": " << test::toastTexts().join('\n').toStdString();
    }
  }
}

// Return on a duration the editor refuses leaves the window open and the
// focus in the field, which shows the stored duration again, and says why
// beside the field; a readable one is taken.
TEST_F(ShowWindowTest, ReturnOnARefusedDurationKeepsTheWindowAndShowsTheStoredValue) {
  segments({seg("A", 60)});
  RundownWindow* w = open();
  w->show();
  QApplication::setActiveWindow(w);
  for (const QString& text : {QStringLiteral("1h30"), QStringLiteral("abc")}) {
    SCOPED_TRACE(text.toStdString());
    w->durationEdit->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return w->durationEdit->hasFocus(); }));
    w->durationEdit->setText(text);
    QTest::keyClick(w->durationEdit, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(rundownWindow(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->durationEdit->text(), "01:00");
    EXPECT_EQ(w->durationEdit->selectedText(), "01:00");
    EXPECT_TRUE(w->durationEdit->hasFocus());
    EXPECT_EQ(rundown().data.segments[0].duration, 60);
    // The reason shows just below the field, not at the main window's foot.
    const QRect field(w->durationEdit->mapToGlobal(QPoint(0, 0)), w->durationEdit->size());
    bool besideTheField = false;
    for (QWidget* shown : QApplication::topLevelWidgets())
      if (shown->objectName() == "brvToast" && shown->isVisible() &&
          static_cast<QLabel*>(shown)->text() ==
              "Invalid duration: use mm:ss, h:mm:ss, seconds or marked parts (1h 30m, 2min, 90s)")
        besideTheField |=
            shown->y() > field.bottom() && shown->y() < field.bottom() + 2 * shown->height() + 16;
    EXPECT_TRUE(besideTheField);
  }
  w->durationEdit->setText("1:30");
  QTest::keyClick(w->durationEdit, Qt::Key_Return);
  EXPECT_EQ(rundown().data.segments[0].duration, 90);
  EXPECT_TRUE(w->isVisible());

  // The table's Duration cell: its editor stays open on the stored value.
  w->table->editItem(w->table->item(0, 2));
  QLineEdit* cell = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return cell && w->table->isAncestorOf(cell);
  }));
  cell->setText("1h30");
  QTest::keyClick(cell, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), cell);
  EXPECT_EQ(cell->text(), w->table->item(0, 2)->text());
  EXPECT_EQ(cell->selectedText(), cell->text());
  EXPECT_EQ(rundown().data.segments[0].duration, 90);
  cell->setText("2:00");
  QTest::keyClick(cell, Qt::Key_Return);
  EXPECT_TRUE(test::waitFor([&] { return rundown().data.segments[0].duration == 120; }));
  EXPECT_TRUE(w->isVisible());
}

// Return on a cell the operator clicked opens its editor, as the window's
// hint says ("type or Enter to edit a cell"); on a cell that is not edited
// in place it leaves the window open. The window closes by its button.
TEST_F(ShowWindowTest, ReturnOnAClickedCellEditsItAndTheWindowStays) {
  Segment twoLines = seg("B", 60);
  twoLines.notes = "one\ntwo";
  segments({seg("A", 60), twoLines});
  RundownWindow* w = open();
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTableWidget* t = w->table;
  const auto click = [&](int row, int column) {
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualItemRect(t->item(row, column)).center());
    ASSERT_TRUE(test::waitFor([&] { return t->hasFocus() && t->currentRow() == row; }));
  };
  const auto cellEditor = [&]() -> QLineEdit* {
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return line && t->isAncestorOf(line) ? line : nullptr;
  };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
    click(0, 1);
    QTest::keyClick(t, key);
    QApplication::processEvents();
    ASSERT_EQ(rundownWindow(), w);
    EXPECT_TRUE(w->isVisible());
    QLineEdit* cell = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (cell = cellEditor()) != nullptr; }));
    EXPECT_EQ(cell->text(), t->item(0, 1)->text());
    cell->setText(key == Qt::Key_Return ? "Opening" : "Welcome");
    QTest::keyClick(cell, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] {
      return rundown().data.segments[0].name == (key == Qt::Key_Return ? "Opening" : "Welcome");
    }));
    EXPECT_TRUE(w->isVisible());
  }
  // Escape on the table leaves the window open; in an open cell it gives
  // up the edit, the window staying.
  click(1, 1);
  QTest::keyClick(t, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_EQ(rundownWindow(), w);
  EXPECT_TRUE(w->isVisible());
  QTest::keyClick(t, Qt::Key_Return);
  QLineEdit* open = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (open = cellEditor()) != nullptr; }));
  open->setText("Given up");
  QTest::keyClick(open, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_EQ(rundownWindow(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(rundown().data.segments[1].name, "B");
  // Notes of two lines are edited beside the table, not in the cell.
  click(1, 9);
  QTest::keyClick(t, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(rundownWindow(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(cellEditor(), nullptr);
  EXPECT_EQ(rundown().data.segments[1].notes, "one\ntwo");
}

// Segments a remote caller adds above the rows in sight leave those rows
// under the operator's pointer.
TEST_F(ShowWindowTest, SegmentsAddedAboveLeaveTheRowsInSightInPlace) {
  std::vector<Segment> many;
  for (int i = 0; i < 40; ++i) many.push_back(seg("S" + std::to_string(i), 60));
  segments(many);
  RundownWindow* w = open();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTableWidget* t = w->table;
  t->scrollToItem(t->item(10, 1), QAbstractItemView::PositionAtTop);
  test::processPending();
  const QPoint at = t->visualItemRect(t->item(12, 1)).center();
  ASSERT_EQ(t->itemAt(at)->text(), "S12");
  rundown().edit([](RundownData& d) {
    Segment added;
    added.id = "added";
    added.name = "Added";
    d.segments.insert(d.segments.begin(), added);
    d.segments.insert(d.segments.begin(), added);
    d.segments[0].id = "added2";
  });
  test::processPending();
  ASSERT_EQ(t->rowCount(), 42);
  ASSERT_NE(t->itemAt(at), nullptr);
  EXPECT_EQ(t->itemAt(at)->text().toStdString(), "S12");
}

// A controller's import brings the rundown back under new ids with rows
// above the operator's: the segment the operator clicked stays the one
// chosen (and the one Remove acts on), under the pointer; the rows in sight
// stay where they were.
TEST_F(ShowWindowTest, TheClickedSegmentStaysChosenThroughARemoteImportAbove) {
  const test::OwnHome home(dir);
  const auto importRemote = [&](const QString& name, const QStringList& rows) {
    const QString file = home.docs + "/" + name;
    ASSERT_TRUE(test::writeFile(file, ("Name,Duration\n" + rows.join(",60\n") + ",60\n").toUtf8()));
    EXPECT_EQ(failure("RundownImportCSV", file.toStdString(), CallOrigin::Remote), "");
    test::processPending();
  };
  QStringList first;
  for (int i = 1; i <= 30; ++i) first << QStringLiteral("Seg %1").arg(i, 2, 10, QChar('0'));
  importRemote("first.csv", first);
  RundownWindow* w = open();
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QTableWidget* t = w->table;
  ASSERT_EQ(t->rowCount(), 30);
  t->scrollToItem(t->item(2, 1), QAbstractItemView::PositionAtTop);
  test::processPending();
  const QPoint at = t->visualItemRect(t->item(4, 1)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(test::waitFor([&] { return t->currentRow() == 4; }));
  ASSERT_EQ(rundown().data.segments[rundown().indexOf(w->selectedId)].name, "Seg 05");

  importRemote("second.csv", QStringList{"New 1", "New 2", "New 3"} + first);
  ASSERT_EQ(t->rowCount(), 33);
  const auto chosen = [&] {
    const int row = rundown().indexOf(w->selectedId);
    return row < 0 ? std::string() : rundown().data.segments[row].name;
  };
  EXPECT_EQ(chosen(), "Seg 05");
  ASSERT_EQ(t->selectedItems().size(), 10);
  EXPECT_EQ(t->selectedItems()[0]->row(), 7);
  EXPECT_EQ(t->item(7, 1)->text().toStdString(), "Seg 05");
  ASSERT_NE(t->itemAt(at), nullptr);
  EXPECT_EQ(t->itemAt(at)->text().toStdString(), "Seg 05")
      << "the rows in sight stay under the pointer";

  // The segment it was is gone from the next file: nothing is left chosen.
  importRemote("third.csv", QStringList{"New 1", "Seg 01", "Seg 02"});
  EXPECT_EQ(chosen(), "");
  EXPECT_TRUE(t->selectedItems().isEmpty());

  // A click after the import chooses the row clicked, and Remove removes it.
  importRemote("fourth.csv", QStringList{"A", "B"} + first);
  const QPoint row3 = t->visualItemRect(t->item(3, 1)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, row3);
  ASSERT_TRUE(test::waitFor([&] { return chosen() == "Seg 02"; }));
  importRemote("fifth.csv", QStringList{"C"} + QStringList{"A", "B"} + first);
  EXPECT_EQ(chosen(), "Seg 02");
  QTest::mouseClick(w->removeBtn, Qt::LeftButton);
  test::processPending();
  std::vector<std::string> names;
  for (const Segment& s : rundown().data.segments) names.push_back(s.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Seg 02"), 0);
  EXPECT_EQ(names.size(), 32u);
}

TEST_F(ShowWindowTest, ARefreshWaitsWhileACellIsEdited) {
  segments({seg("A", 60)});
  RundownWindow* w = open();
  w->show();
  QApplication::setActiveWindow(w);
  w->table->editItem(w->table->item(0, 1));
  ASSERT_TRUE(test::waitFor([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != w->table && w->table->isAncestorOf(focus);
  }));
  segments({seg("A", 60), seg("B", 60)});
  EXPECT_TRUE(w->deferredRefresh);
  EXPECT_EQ(w->table->rowCount(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the editor closes
  EXPECT_TRUE(test::waitFor([&] { return w->table->rowCount() == 2; }));
}

TEST_F(ShowWindowTest, ResetAsksWhileRunningAndImportAsksHowToImport) {
  segments({seg("A", 60)});
  RundownWindow* w = open();
  rundown().next();
  {
    test::ModalAnswers answers({test::press("No")});
    w->resetBtn->click();
    EXPECT_TRUE(rundown().running);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("The show is running. Reset the rundown?"));
  }
  rundown().stop();
  {
    test::ModalAnswers answers({});
    w->resetBtn->click();  // held: no question
    EXPECT_EQ(answers.count(), 0);
    EXPECT_FALSE(rundown().started);
  }
  const QString path = dir.filePath("more.csv");
  ASSERT_TRUE(test::writeFile(path, "Name\nB\n"));
  const auto choose = [path](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  };
  {
    test::ModalAnswers answers({choose, test::press("Append")});
    w->importCsv();
    EXPECT_EQ(rundown().data.segments.size(), 2u);
  }
  {
    test::ModalAnswers answers({choose, test::press("Cancel")});
    w->importCsv();
    EXPECT_EQ(rundown().data.segments.size(), 2u);
  }
  {
    test::ModalAnswers answers({choose, test::press("Replace")});
    w->importCsv();
    ASSERT_EQ(rundown().data.segments.size(), 1u);
    EXPECT_EQ(rundown().data.segments[0].name, "B");
  }
}

TEST_F(ShowWindowTest, TheOnAirDisplaysBadge) {
  segments({seg("A", 60), seg("B", 60)});
  LiveDisplay display;
  display.resize(900, 122);
  const auto badge = [&] { return display.grab().toImage().pixelColor(17, 12).name(); };
  EXPECT_EQ(badge(), "#404b56");  // READY
  rundown().next();
  EXPECT_EQ(badge(), "#d01818");  // ON AIR
  rundown().stop();
  EXPECT_EQ(badge(), "#b7791f");  // STOPPED
}

TEST_F(ShowWindowTest, TheStatusLineAndItsNames) {
  EXPECT_EQ(rundownStatusHtml(), "");
  segments({seg("A", 60)});
  EXPECT_EQ(
      rundownStatusHtml(),
      QStringLiteral("<span style='color:#AEB4BA'>\u25A0 Rundown 1 segment \u00B7 01:00</span>"));
  const std::string name26(26, 'n');
  segments({seg(name26, 60), seg(std::string(27, 'm'), 60), seg("<b>", 60)});
  rundown().next();
  advance(18000);
  EXPECT_TRUE(rundownStatusHtml().contains(QString::fromStdString(name26) + "</span>"));
  EXPECT_TRUE(rundownStatusHtml().contains("00:42"));
  rundown().next();
  EXPECT_TRUE(rundownStatusHtml().contains(QString(25, 'm') + QChar(0x2026) + "</span>"));
  rundown().next();
  EXPECT_TRUE(rundownStatusHtml().contains("&lt;b&gt;"));
  rundown().stop();
  EXPECT_TRUE(rundownStatusHtml().contains("#FFB020"));
  RundownStatus status(nullptr);
  status.refresh();
  EXPECT_EQ(status.text(), rundownStatusHtml());
}

TEST_F(ShowWindowTest, TheOutputCountdownSizesItselfByTheMonitor) {
  segments({seg("Interview", 60)});
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const auto draw = [&](bool program) {
    image.fill(Qt::white);
    QPainter p(&image);
    drawMonitorCountdown(p, image.rect(), program);
  };
  const auto grey = [&](int y) { return image.pixelColor(1920 - 25 - 40, y) != QColor(Qt::white); };
  draw(true);
  EXPECT_FALSE(grey(40));  // not before the show
  rundown().next();
  draw(false);
  EXPECT_FALSE(grey(40));  // not on the preview monitor
  draw(true);
  // f = 1080 / 14 = 77, s = 5 * 77 / 12 = 32: the box spans y 25 to 171.
  EXPECT_FALSE(grey(24));
  EXPECT_TRUE(grey(25));
  EXPECT_TRUE(grey(171));
  EXPECT_FALSE(grey(172));
  setSettingsExt("rundown", nlohmann::json{{"monitorOverlay", false}});
  draw(true);
  EXPECT_FALSE(grey(40));
}

// An alert on the Output monitor and the running segment's countdown share
// its top right corner: the countdown stands below the banner, and the
// banner covers nothing of it, in either half of the blink.
TEST_F(ShowWindowTest, TheCountdownStandsBelowTheAlertBanner) {
  segments({seg("Interview", 60)});
  rundown().next();
  AppSettings settings;
  settings.alerts.ftb = true;
  AlertFacts facts;
  facts.fadeToBlack = true;
  statusAlerts().update(facts, settings, 1000);
  ASSERT_EQ(currentAlert(), "FADE TO BLACK");
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    image.fill(Qt::white);
    QPainter p(&image);
    guides::paintOutput(p, image.rect());
  };
  const QRect banner = guides::alertBannerRect(image.rect());  // y 6 to 39
  const int x = banner.right() - 20;                           // under both
  const auto red = [&](int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 150 && c.green() < 60;
  };
  const auto grey = [&](int y) { return image.pixelColor(x, y) != QColor(Qt::white) && !red(y); };
  for (const bool blinkOn : {true, false}) {
    // The blink may turn while the picture is painted on a loaded machine:
    // a picture counts once the half stood the same before and after it.
    ASSERT_TRUE(test::waitFor([&] {
      if (alertBlinkOn() != blinkOn) return false;
      paint();
      return alertBlinkOn() == blinkOn;
    }));
    EXPECT_EQ(red(banner.center().y()), blinkOn);
    // The box, f + f / 2 + s = 147 pixels high, starts below the banner.
    const int top = banner.bottom() + 5;
    EXPECT_FALSE(grey(top - 1));
    for (int y = top; y < top + 147; y += 7) EXPECT_TRUE(grey(y)) << y;
    EXPECT_FALSE(grey(top + 147));
  }
  statusAlerts().update(AlertFacts(), settings, 2000);
  paint();
  EXPECT_TRUE(grey(25));  // back in the corner once the alert is gone
}

// Every column header of the segment table reads whole in the header's
// own bold font and padding, "Duration" among them.
TEST_F(ShowWindowTest, TheSegmentTableHeadersReadWhole) {
  qApp->setStyleSheet(theme::styleSheet());
  RundownWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->show();
  test::processPending();
  QHeaderView* header = w->table->horizontalHeader();
  QFont bold = header->font();
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(bold);
  for (int c = 0; c < header->count(); ++c) {
    const QString text = w->table->horizontalHeaderItem(c)->text();
    // 6 pixels of padding each side and the 1-pixel rule on the right.
    EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(text) + 13) << text.toStdString();
  }
  qApp->setStyleSheet(QString());
}

// The # column reads whole past the 99th row, a remote caller's mark
// beside the number too (the colour bar's indent and the padding around).
TEST_F(ShowWindowTest, TheNumberColumnReadsWholeWithThreeDigitRows) {
  std::vector<Segment> many;
  for (int i = 0; i < 120; ++i) many.push_back(seg("S" + std::to_string(i), 60));
  many.back().origin = CallOrigin::Http;
  segments(many);
  RundownWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->show();
  for (int i = 0; i < 120; ++i) rundown().next();
  test::processPending();
  QFont bold = w->table->font();
  bold.setWeight(QFont::Bold);
  EXPECT_EQ(w->table->item(119, 0)->text(), QStringLiteral("\u25B6 120 \u26A0"));
  const int needed = QFontMetrics(bold).horizontalAdvance(w->table->item(119, 0)->text()) + 11 + 6;
  EXPECT_GE(w->table->columnWidth(0), needed);
  segments({seg("A", 60)});
  test::processPending();
  EXPECT_EQ(w->table->columnWidth(0), 44) << "back to its usual width";
}

// A web page input's long name keeps its number, its end and the entry's
// duration in sight, and shows whole as the tooltip.
TEST_F(ShowWindowTest, ThePlayListWindowShowsALongNameWhole) {
  Store::get().production.playLists.clear();
  InputState& page = Store::get().production.inputs[0];
  page.title = "https://www.example.com/a/long/path/to/the/scoreboard/page/of/tonight.html";
  playlist::openPlayList();
  playlist::PlayListWindow* w = playlist::playListWindow();
  ASSERT_NE(w, nullptr);
  w->show();
  w->inputs->setCurrentRow(0);
  w->addSelected();
  test::processPending();
  for (QListWidget* list : {w->inputs, w->entries}) {
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    const QListWidgetItem* item = list->item(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), item->text());
    EXPECT_TRUE(item->text().contains(QString::fromStdString(page.title)));
    // The row keeps to the list's width, so the painting elides its middle
    // and the end (the entry's duration) is drawn, not scrolled away.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(item->text()), list->viewport()->width());
    EXPECT_LE(list->visualItemRect(item).right(), list->viewport()->width() - 1);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  }
}

// Entries a remote caller adds above the ones in sight leave them under the
// operator's pointer and the chosen entry chosen.
TEST_F(ShowWindowTest, PlayListEntriesAddedAboveLeaveTheChosenOneInPlace) {
  ProductionState& p = Store::get().production;
  p.playLists.assign(1, PlayList{});
  const std::string red = p.inputs[0].key, green = p.inputs[1].key;
  for (int i = 0; i < 40; ++i) p.playLists[0].items.push_back({i == 20 ? green : red, 5000});
  playlist::openPlayList();
  playlist::PlayListWindow* w = playlist::playListWindow();
  ASSERT_NE(w, nullptr);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QListWidget* list = w->entries;
  ASSERT_EQ(list->count(), 40);
  list->scrollToItem(list->item(18), QAbstractItemView::PositionAtTop);
  list->setCurrentRow(20);
  test::processPending();
  const QPoint at = list->visualItemRect(list->item(20)).center();
  ASSERT_TRUE(list->viewport()->rect().contains(at));
  Store::get().update(
      [&](ProductionState& s) {
        auto& items = s.playLists[0].items;
        items.insert(items.begin(), 3, PlayListItem{red, 5000});
      },
      true);
  test::processPending();
  ASSERT_EQ(list->count(), 43);
  EXPECT_EQ(list->currentRow(), 23) << "the chosen entry stays chosen";
  EXPECT_EQ(list->row(list->itemAt(at)), 23) << "and under the pointer";
}

// The Duration box reads what is typed, key by key, as every time is read,
// in a point and in a comma locale alike: nothing typed is dropped, and a
// text that is no duration changes nothing and says why beside the box.
TEST_F(ShowWindowTest, ThePlayListDurationReadsWhatIsTypedInEveryLocale) {
  const QLocale before;
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    SCOPED_TRACE(locale.name().toStdString());
    QLocale::setDefault(locale);
    ProductionState& p = Store::get().production;
    p.playLists.assign(1, PlayList{});
    p.playLists[0].items.push_back({p.inputs[1].key, 5000});
    p.playLists[0].transition = "Fade";
    playlist::openPlayList();
    playlist::PlayListWindow* w = playlist::playListWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    w->entries->setCurrentRow(0);
    TimeSpinBox* box = w->duration;
    const auto stored = [] { return Store::get().production.playLists[0].items[0].duration; };
    const auto type = [&](const char* text) {
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, text);
      QTest::keyClick(box, Qt::Key_Return);
      test::processPending();
      return stored();
    };
    ASSERT_TRUE((box->setFocus(), box->hasFocus()));
    const struct {
      const char* typed;
      double ms;
    } taken[] = {{"1:30", 90000},  {"1,5", 1500},      {"1.5", 1500},
                 {"12.25", 12250}, {"1h 2m", 3720000}, {"0:00:07", 7000}};
    for (const auto& t : taken) {
      EXPECT_EQ(type(t.typed), t.ms) << t.typed;
      EXPECT_TRUE(w->durationWhy->isHidden()) << t.typed;
    }
    for (const char* refused : {"1e999", "25:00:00", "abc", "-5", "1:xx"}) {
      const double was = stored();
      EXPECT_EQ(type(refused), was) << refused;
      EXPECT_DOUBLE_EQ(box->value() * 1000, was) << refused;
      EXPECT_FALSE(w->durationWhy->isHidden()) << refused;
      EXPECT_TRUE(w->durationWhy->text().contains(refused)) << w->durationWhy->text().toStdString();
      if (std::string(refused) == "25:00:00") {
        EXPECT_TRUE(w->durationWhy->text().contains("24:00:00")) << "the longest it takes";
      }
    }
    // A duration that reads takes the reason away as it is typed.
    box->selectAll();
    QTest::keyClicks(box, "9");
    EXPECT_TRUE(w->durationWhy->isHidden());

    // The transition's milliseconds are a number, read as every number is.
    ASSERT_TRUE(w->transitionMs->isEnabled());
    const auto typeMs = [&](const char* text) {
      w->transitionMs->setFocus();
      w->transitionMs->selectAll();
      QTest::keyClicks(w->transitionMs, text);
      QTest::keyClick(w->transitionMs, Qt::Key_Return);
      test::processPending();
      return Store::get().production.playLists[0].transitionDuration;
    };
    EXPECT_EQ(typeMs("300"), 300);
    EXPECT_EQ(typeMs("2,5"), 3);
    EXPECT_EQ(typeMs("2.5"), 3);
    for (const char* refused : {"1:30", "20000", "1e999"}) {
      test::clearToasts();
      EXPECT_EQ(typeMs(refused), 3) << refused;
      EXPECT_EQ(w->transitionMs->value(), 3) << refused;
      EXPECT_TRUE(visibleToasts().filter(refused).size() == 1)
          << visibleToasts().join("|").toStdString();
    }
    delete w;
  }
  QLocale::setDefault(before);
}

TEST_F(ShowWindowTest, ThePlayListWindowEditsTheSelectedList) {
  Store::get().production.playLists.clear();
  InputState& clip = Store::get().production.inputs[0];
  clip.duration = 65000;
  playlist::openPlayList();
  playlist::PlayListWindow* w = playlist::playListWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Store::get().production.playLists.size(), 1u);
  EXPECT_EQ(Store::get().production.playLists[0].name, "Default");
  EXPECT_FALSE(w->duration->isVisibleTo(w));
  EXPECT_EQ(w->hint->text(), "Select a PlayList item to edit its duration");
  // Every option fits: none is squeezed below its own width.
  w->show();
  test::processPending();
  for (QWidget* box : w->findChildren<QCheckBox*>())
    EXPECT_GE(box->width(), box->sizeHint().width())
        << static_cast<QCheckBox*>(box)->text().toStdString();
  for (QWidget* button : w->findChildren<QPushButton*>())
    if (button->isVisible()) {
      EXPECT_LE(button->geometry().right(), button->parentWidget()->width())
          << static_cast<QPushButton*>(button)->text().toStdString();
    }

  w->inputs->setCurrentRow(0);
  w->addSelected();
  w->inputs->setCurrentRow(1);
  w->addSelected();
  const auto& items = Store::get().production.playLists[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].duration, 0);
  EXPECT_EQ(items[1].duration, 5000);
  EXPECT_EQ(w->entries->item(0)->text(), "Red (Auto 00:01:05)");
  EXPECT_EQ(w->entries->item(1)->text(), "Green (00:00:05)");
  EXPECT_EQ(w->entries->currentRow(), 1);
  EXPECT_TRUE(w->duration->isVisibleTo(w));
  w->duration->setValue(12.25);
  EXPECT_EQ(Store::get().production.playLists[0].items[1].duration, 12250);
  EXPECT_FALSE(w->downBtn->isEnabled());
  EXPECT_TRUE(w->upBtn->isEnabled());
  EXPECT_FALSE(w->transitionMs->isEnabled());

  run("StartPlayList");
  test::processPending();
  EXPECT_EQ(w->startBtn->text(), "Stop");
  EXPECT_FALSE(w->selector->isEnabled());
  EXPECT_EQ(w->entries->item(0)->text(), QStringLiteral("\u25B6 Red (Auto 00:01:05)"));
  EXPECT_EQ(w->entries->item(0)->font().weight(), QFont::Bold);
  run("StopPlayList");
  test::processPending();
  EXPECT_EQ(w->entries->item(0)->text(), "Red (Auto 00:01:05)");
  EXPECT_EQ(w->startBtn->text(), "Start");

  {
    test::ModalAnswers answers({test::press("OK")});
    w->deletePlayList();  // the only one
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("At least one PlayList is required."));
  }
  PlayList second;
  second.name = "Second";
  Store::get().production.playLists.push_back(second);
  Store::get().production.selectedPlayList = 1;
  {
    test::ModalAnswers answers({test::press("Yes")});
    w->deletePlayList();
    EXPECT_EQ(Store::get().production.playLists.size(), 1u);
    EXPECT_EQ(Store::get().production.selectedPlayList, 0);
  }
  playlist::PlayListRunner::get().selectedRow = 1;
  delete w;
  EXPECT_EQ(playlist::PlayListRunner::get().selectedRow, -1);
}

// The rundown changes while a segment's menu is open (a remote caller adds
// a segment above it, another show's rundown is put in place): Put On Air
// and Duplicate act on the segment the menu was opened on, where it now
// stands, or on none when it is gone.
TEST_F(ShowWindowTest, ASegmentsMenuActsOnTheSegmentItWasOpenedOn) {
  struct Case {
    bool added;  // a segment comes in above, else another show's rundown
    const char* entry;
    std::vector<std::string> after;
    std::string onAir;  // the segment on air, empty for none
  } cases[] = {
      {true, "Put On Air", {"Added", "Opening", "Interview", "Close"}, "Interview"},
      {true, "Duplicate", {"Added", "Opening", "Interview", "Interview (copy)", "Close"}, ""},
      {false, "Put On Air", {"Other show"}, ""},
      {false, "Duplicate", {"Other show"}, ""},
  };
  RundownWindow* w = open();
  ASSERT_NE(w, nullptr);
  w->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + (c.added ? " added" : " other show"));
    rundown().reset();
    segments({seg("Opening", 60), seg("Interview", 60), seg("Close", 60)});
    test::processPending();
    const auto change = [&](QWidget& modal) {
      // The segments keep their ids; the one added or the other show's are
      // new.
      std::vector<Segment> meanwhile = rundown().data.segments;
      if (c.added)
        meanwhile.insert(meanwhile.begin(), seg("Added", 60));
      else
        meanwhile = {seg("Other show", 60)};
      segments(meanwhile);
      test::processPending();
      auto* menu = qobject_cast<QMenu*>(&modal);
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(chooseMenuPath(*menu, c.entry));
    };
    test::ModalAnswers answers({change});
    w->contextMenu(w->table->visualItemRect(w->table->item(1, 1)).center());
    ASSERT_EQ(answers.count(), 1);
    test::processPending();
    std::vector<std::string> names;
    for (const Segment& s : rundown().data.segments) names.push_back(s.name);
    EXPECT_EQ(names, c.after);
    const int at = rundown().currentId.empty() ? -1 : rundown().indexOf(rundown().currentId);
    EXPECT_EQ(at < 0 ? std::string() : rundown().data.segments[at].name, c.onAir);
  }
}

// The play lists change while the question to delete one is open (a remote
// caller adds one, another show is put in place): Yes deletes the play list
// the question named, where it now stands, or none when it is gone.
TEST_F(ShowWindowTest, DeletingAPlayListDeletesTheOneTheQuestionNamed) {
  const auto list = [](const char* name) {
    PlayList l;
    l.name = name;
    return l;
  };
  const auto names = [] {
    std::vector<std::string> out;
    for (const PlayList& l : Store::get().production.playLists) out.push_back(l.name);
    return out;
  };
  struct Case {
    std::vector<std::string> meanwhile;  // the play lists once the question is open
    std::vector<std::string> left;
  } cases[] = {
      {{"Added", "Opening", "Interview", "Close"}, {"Added", "Opening", "Close"}},
      {{"Other show", "Its second"}, {"Other show", "Its second"}},
  };
  playlist::openPlayList();
  playlist::PlayListWindow* w = playlist::playListWindow();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    ProductionState& p = Store::get().production;
    p.playLists = {list("Opening"), list("Interview"), list("Close")};
    p.selectedPlayList = 1;
    test::processPending();
    const auto change = [&c, &list](QWidget&) {
      Store::get().update(
          [&](ProductionState& s) {
            s.playLists.clear();
            for (const std::string& name : c.meanwhile) s.playLists.push_back(list(name.c_str()));
          },
          true);
    };
    test::ModalAnswers answers({test::then(change, "Yes")});
    w->deletePlayList();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Delete PlayList Interview?"))
        << answers.seen[0].toStdString();
    EXPECT_EQ(names(), c.left);
  }
  // Left open while another show without it is put in place, the question
  // closes by itself and says so.
  Store::get().production.playLists = {list("Opening"), list("Interview")};
  Store::get().production.selectedPlayList = 1;
  test::processPending();
  test::clearToasts();
  bool stayed = false;
  {
    test::ModalAnswers answers({[&](QWidget& modal) {
      Store::get().update(
          [&](ProductionState& s) {
            s.playLists = {list("Other show"), list("Two")};
          },
          true);
      QPointer<QWidget> shown(&modal);
      QTimer::singleShot(30000, &modal, [shown, &stayed] {
        if (!shown || !shown->isVisible()) return;
        stayed = true;
        clickModalButton(*shown, "Yes");
      });
    }});
    w->deletePlayList();
  }
  EXPECT_FALSE(stayed);
  EXPECT_EQ(names(), (std::vector<std::string>{"Other show", "Two"}));
  EXPECT_TRUE(test::toastTexts().join('\n').contains("PlayList Interview is gone already"));
  delete w;
}

}  // namespace
}  // namespace brv::show
