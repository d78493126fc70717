/*
 * Exercises the parts of the main window one by one: category squares, the list panel, monitor
 * views with their geometry and headers, and the fullscreen menu. Widgets get their input as
 * events sent straight to them or as changes to the shared store. A direct store change reaches a
 * widget only after touch() and a run of the pending events, so those two calls come before each
 * check of a refreshed widget. The pure functions for rectangles and repaint rates are checked
 * with tables of worked cases.
 */
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidgetAction>
#include <QUrl>

#include "engine/engine.h"
#include "main_window_support.h"
#include "test_support.h"
#include "ui/main/category_square.h"
#include "ui/main/fullscreen_menu.h"
#include "ui/main/list_panel.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"
#include "ui/monitors/monitor_geometry.h"
#include "ui/monitors/monitor_header.h"
#include "ui_kit_support.h"

namespace brv {

namespace {

using PartsFixture = test::MainWindowFixture;

// The caller owns the result and must keep it alive while events point to it, as drag events do
// not take it over.
QMimeData* inputDrag(const std::string& key) {
  auto* data = new QMimeData;
  data->setData(kInputMimeType, QByteArray::fromStdString(key));
  return data;
}

}  // namespace

TEST_F(PartsFixture, CategorySquareTakesDroppedInputsAndRefusesFiles) {
  InputState& in = addTypedInput("cam", "Colour", "Camera");
  in.category = 3;
  CategorySquare first(0, nullptr);

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
  QDragEnterEvent fileEnter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  // Starts the event as refused, so an accepted state afterwards could only come from the square.
  fileEnter.ignore();
  QCoreApplication::sendEvent(&first, &fileEnter);
  EXPECT_FALSE(fileEnter.isAccepted());
  EXPECT_FALSE(first.dropHover());

  std::unique_ptr<QMimeData> drag(inputDrag("cam"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&first, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(first.dropHover());
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&first, &drop);
  // The drop moves the input from category 3 to that of the square. This is an edit of the show,
  // so it marks it unsaved, unlike the filter click below.
  EXPECT_EQ(Store::get().input("cam")->category, 0);
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_FALSE(first.dropHover());

  // Cleared because the drop has set it; otherwise the check after the click would say nothing.
  Store::get().production.unsaved = false;
  CategorySquare third(3, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&third, &press);
  EXPECT_EQ(Store::get().production.ui.categoryFilter, 3);
  EXPECT_FALSE(Store::get().production.unsaved);
}

TEST(CategorySquare, WidthFollowsTheName) {
  CategorySquare square(2, nullptr);
  square.setName("A");
  // The width follows the text between 22 and 140, and shrinks back when the name gets shorter.
  EXPECT_EQ(square.width(), 22);
  square.setName(QString(60, 'W'));
  EXPECT_EQ(square.width(), 140);
  square.setName("");
  EXPECT_EQ(square.width(), 22);
}

TEST_F(PartsFixture, ListPanelFollowsTheListInputs) {
  // This input is filled in before the next one is added, since a reference into the inputs may
  // not survive their growth. Later steps look them up by key.
  InputState& a = addTypedInput("la", "List", "Songs");
  a.list = ListState{};
  a.list->items = {{"/m/one.mp4", true, std::nullopt}, {"/m/two.mp4", true, "Second"}};
  // The index counts from 0, so this is the second item.
  a.selectedIndex = 1;
  a.state = "Running";
  addTypedInput("lb", "List", "Clips");
  std::unique_ptr<QWidget> panel(createListPanel(Engine::get(), nullptr));
  auto* combo = panel->findChild<QComboBox*>();
  auto* list = panel->findChild<QListWidget*>();
  ASSERT_TRUE(combo && list);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "1 Songs");
  EXPECT_EQ(combo->itemText(1), "2 Clips");
  ASSERT_EQ(list->count(), 2);
  // An item without a title shows its file name, with four spaces where the mark would be; the
  // full path goes into the tooltip.
  EXPECT_EQ(list->item(0)->text(), "    one.mp4");
  EXPECT_EQ(list->item(0)->toolTip(), "/m/one.mp4");
  EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("\u25B6  Second"));
  EXPECT_EQ(list->item(1)->foreground().color(), QColor("#5CFF5C"));

  Store::get().input("la")->state = "Paused";
  Store::get().touch();
  test::processPending();
  // The mark tells the state: a triangle while running, a square while paused.
  EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("\u25A0  Second"));

  Store::get().production.unsaved = false;
  // Unticking a row disables its item in the store but keeps it in the list.
  list->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Store::get().input("la")->list->items[0].enabled);
  EXPECT_EQ(Store::get().input("la")->list->items.size(), 2u);
  EXPECT_TRUE(Store::get().production.unsaved);

  Store::get().input("lb")->title = "Trailers";
  Store::get().touch();
  test::processPending();
  EXPECT_EQ(combo->itemText(1), "2 Trailers");

  // Removes the List input being shown; the panel moves on to the one that is left.
  Store::get().production.inputs.erase(Store::get().production.inputs.begin());
  Store::get().touch();
  test::processPending();
  EXPECT_EQ(combo->count(), 1);
  EXPECT_TRUE(panel->isEnabled());
  EXPECT_EQ(list->count(), 0);  // the other List input has no items
}

// The list's source never plays a disabled item: from the selected index
// it takes the first enabled one (wrapping), and so does the panel's mark,
// also once the list has ended; with nothing enabled nothing is marked.
TEST_F(PartsFixture, ListPanelMarksTheItemPlayedNeverADisabledOne) {
  InputState& in = addTypedInput("la", "List", "Songs");
  in.list = ListState{};
  in.list->items = {{"/m/a.mp4", false, std::nullopt},
                    {"/m/b.mp4", true, std::nullopt},
                    {"/m/c.mp4", false, std::nullopt}};
  in.selectedIndex = 0;
  in.state = "Completed";
  std::unique_ptr<QWidget> panel(createListPanel(Engine::get(), nullptr));
  auto* list = panel->findChild<QListWidget*>();
  ASSERT_TRUE(list);
  // Takes the first character of each row, so a list of three reads as a string such as blank,
  // square, blank.
  const auto marks = [&] {
    QString m;
    for (int i = 0; i < list->count(); ++i) m += list->item(i)->text().left(1);
    return m;
  };
  const QString square = QString::fromUtf8("\u25A0");
  EXPECT_EQ(marks(), " " + square + " ");
  EXPECT_NE(list->item(0)->foreground().color(), QColor("#5CFF5C"));
  EXPECT_EQ(list->item(1)->foreground().color(), QColor("#5CFF5C"));

  // Item 2 is disabled and the last, so the search goes on at 0, also disabled, and stops at 1.
  Store::get().input("la")->selectedIndex = 2;  // wraps to the start
  Store::get().touch();
  test::processPending();
  EXPECT_EQ(marks(), " " + square + " ");

  Store::get().input("la")->list->items[1].enabled = false;
  Store::get().touch();
  test::processPending();
  EXPECT_EQ(marks(), "   ");
}

TEST(MonitorView, VideoRectLetterboxesToTheOutputAspect) {
  struct Case {
    int w, h, outW, outH;
    bool letterbox;
    QRect rect;
  } cases[] = {
      {100, 100, 1920, 1080, true, {0, 22, 100, 56}},
      {400, 100, 1920, 1080, true, {111, 0, 178, 100}},
      {400, 100, 1920, 1080, false, {0, 0, 400, 100}},
      {100, 100, 100, 0, true, {0, 49, 100, 1}},  // height 0 counts as 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(videoRectFor(c.w, c.h, c.outW, c.outH, c.letterbox), c.rect) << c.w << "x" << c.h;
}

TEST(MonitorView, ThumbnailsRepaintAtMostFifteenTimesASecond) {
  // The divisor says that one frame in so many is repainted. Two is enough at 30 frames a second;
  // 60 needs 4 to stay at 15.
  EXPECT_EQ(repaintDivisor(2, true, 30, 0), 2);
  EXPECT_EQ(repaintDivisor(2, true, 60, 0), 4);
  // A preview skip of 5 means one frame in 6, which is slower than the limit and so wins.
  EXPECT_EQ(repaintDivisor(2, true, 30, 5), 6);
  // Neither a view with interval 1 nor one that shows no input is slowed by the limit or the skip.
  EXPECT_EQ(repaintDivisor(1, true, 60, 5), 1);
  EXPECT_EQ(repaintDivisor(2, false, 60, 5), 2);
}

TEST(MonitorView, AnEncoderFallingBehindSlowsEveryViewToFiveTimesASecond) {
  struct Case {
    int interval;
    bool inputView;
    double fps;
    int previewSkip;
    int divisor;
  } cases[] = {
      {1, false, 30, 0, 6},   // the program and preview monitors too
      {1, false, 60, 0, 12},
      {2, true, 30, 5, 6},
      {2, true, 60, 20, 21},  // a slower setting stays
      {1, false, 2, 0, 1},    // never below one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repaintDivisor(c.interval, c.inputView, c.fps, c.previewSkip, true), c.divisor)
        << c.interval << " " << c.fps << " " << c.previewSkip;
    // Without the falling-behind flag the divisor may not be larger: the flag can only slow a view
    // down.
    EXPECT_LE(repaintDivisor(c.interval, c.inputView, c.fps, c.previewSkip, false), c.divisor);
  }
}

TEST(MonitorView, TheSeventhHandleEmptiesTheCache) {
  AdoptedTextures cache;
  // True means the handle was newly adopted, false that the held one can be reused. Six fit.
  for (std::uint64_t h = 1; h <= 6; ++h) EXPECT_TRUE(cache.adopt(h, QSize(64, 36)));
  EXPECT_FALSE(cache.adopt(3, QSize(64, 36)));  // known: reused
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_TRUE(cache.adopt(7, QSize(64, 36)));
  // The seventh does not push out one entry: all are dropped and only the new one is kept.
  EXPECT_EQ(cache.size(), 1u);
  // Five more fill the cache again, with 7 to 12.
  for (std::uint64_t h = 8; h <= 12; ++h) cache.adopt(h, QSize(64, 36));
  // A known handle with another size counts as new, and since the cache is full this empties it
  // too.
  EXPECT_TRUE(cache.adopt(9, QSize(128, 72)));  // new size while full
  EXPECT_EQ(cache.size(), 1u);
  // The sampling filter is set once per adoption and again when it changes.
  EXPECT_TRUE(cache.setFilter(9, 1));
  EXPECT_FALSE(cache.setFilter(9, 1));
  EXPECT_TRUE(cache.setFilter(9, 2));
  EXPECT_FALSE(cache.setFilter(8, 1));  // not held
  // The new size makes it a fresh adoption, which forgets the filter; hence the same filter has to
  // be set once more below.
  cache.adopt(9, QSize(64, 36));
  EXPECT_TRUE(cache.setFilter(9, 2));
}

TEST(MonitorView, ClickWithinManhattanFiveAndRightPress) {
  ViewKind kind;
  GLView view(Engine::get(), kind, 1, nullptr);
  int clicks = 0, presses = 0, rights = 0;
  QObject::connect(&view, &GLView::clicked, [&] { ++clicks; });
  QObject::connect(&view, &GLView::pressed, [&] { ++presses; });
  QObject::connect(&view, &GLView::rightClicked, [&] { ++rights; });
  // Sends the event directly, with the same point as local and global position.
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent e(type, at, at, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  };
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  // The distance is 3 + 2 = 5, still a click; the next release is at 3 + 3 = 6 and counts as a
  // drag.
  send(QEvent::MouseButtonRelease, {13, 12}, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {13, 13}, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
  send(QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton);
  // Presses are reported for both buttons, but a right press and release makes no click.
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(clicks, 1);
}

// The view holds an interest only in a multiview, while shown; an input
// view is drawn for its copy, which the view asks for when shown or given
// a new kind (and before each frame it repaints on).
TEST(MonitorView, InterestOnlyInAMultiviewWhileShown) {
  const FramePlanner& planner = Engine::get().planner();
  const ViewKind a{ViewKind::kInput, "a"}, multiview{ViewKind::kMultiView, {}};
  std::vector<std::string> asked;
  // This hook is shared by the process and refers to a local vector, so it is emptied at the end.
  monitorDisplayRequest() = [&](const ViewKind& view, int, int) { asked.push_back(view.key); };
  // On the heap, because deleting the view is itself one of the steps checked.
  auto* view = new GLView(Engine::get(), a, 2, nullptr);
  view->setKind(multiview);  // hidden: stored only
  EXPECT_EQ(planner.multiviewInterest(0), 0);
  EXPECT_TRUE(asked.empty());
  test::showUnseen(*view);
  EXPECT_EQ(planner.multiviewInterest(0), 1);
  // Setting the same kind again must not count the interest twice.
  view->setKind(multiview);
  EXPECT_EQ(planner.multiviewInterest(0), 1);
  // Leaving the multiview gives its interest back and asks for the input's copy, without
  // registering an interest in the input.
  view->setKind(a);
  EXPECT_EQ(planner.multiviewInterest(0), 0);
  EXPECT_TRUE(planner.inputViewInterest().empty());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "a");
  view->setKind(multiview);
  // Hiding releases the interest and showing takes it again; the delete below must release it as
  // well.
  view->hide();
  EXPECT_EQ(planner.multiviewInterest(0), 0);
  test::showUnseen(*view);
  EXPECT_EQ(planner.multiviewInterest(0), 1);
  delete view;
  EXPECT_EQ(planner.multiviewInterest(0), 0);
  EXPECT_TRUE(planner.inputViewInterest().empty());
  monitorDisplayRequest() = {};
}

TEST(MonitorsPanelGeometry, PlacesTheColumnsForEveryPosition) {
  const double A = 16.0 / 9.0;
  const QSize hint(700, 60);
  struct Case {
    const char* position;
    bool shown;
    bool meter;
    int w, h;
    QRect preview, output, transition;
  } cases[] = {
      // Centre: mw = min(A*(600-51), (1200-192)/2) = 504.
      {"Centre", true, true, 1200, 600, {8, 3, 504, 329}, {688, 3, 504, 329}, {540, 3, 120, 594}},
      // Bottom Centre: mw = min(A*(600-60-55), (1200-32-44)/2) = 562.
      {"Bottom Centre", true, true, 1200, 600, {26, 3, 562, 361}, {612, 3, 562, 361},
       {250, 368, 700, 60}},
      {"Bottom Left", true, true, 1200, 600, {26, 3, 562, 361}, {612, 3, 562, 361},
       {26, 368, 700, 60}},
      {"Bottom Right", true, true, 1200, 600, {26, 3, 562, 361}, {612, 3, 562, 361},
       {474, 368, 700, 60}},
      // Lower case is not a side: centred.
      {"Bottom left", true, true, 1200, 600, {26, 3, 562, 361}, {612, 3, 562, 361},
       {250, 368, 700, 60}},
      // Hidden, meter off: mw = min(A*549, (1200-32)/2) = 584.
      {"Centre", false, false, 1200, 600, {4, 3, 584, 374}, {612, 3, 584, 374},
       {540, 3, 120, 594}},
      // Very small: 160 wide columns, starting left of the panel.
      {"Centre", true, false, 300, 100, {-98, 3, 160, 135}, {238, 3, 160, 135},
       {-98 + 160 + 28, 3, 120, 94}},
  };
  for (const Case& c : cases) {
    const MonitorGeometry g = monitorGeometry(c.w, c.h, A, c.position, c.shown, c.meter, hint);
    EXPECT_EQ(g.preview, c.preview) << c.position << " " << c.shown;
    EXPECT_EQ(g.output, c.output) << c.position << " " << c.shown;
    EXPECT_EQ(g.transition, c.transition) << c.position << " " << c.shown;
  }
  // Two columns of 160 plus 32, and 135 + 6 high. At the bottom the hint sets the width, 700 + 8,
  // and adds 60 + 4 to the height. In the centre a hint taller than the columns sets the height,
  // 300 + 6.
  EXPECT_EQ(monitorsMinimum("Centre", false, hint, {}), QSize(352, 141));
  EXPECT_EQ(monitorsMinimum("Bottom Left", true, hint, {}), QSize(708, 205));
  EXPECT_EQ(monitorsMinimum("Centre", true, hint, QSize(120, 300)), QSize(512, 306));
}

TEST(MonitorHeader, ShowsNumberAndTitle) {
  MonitorHeader header(true, nullptr);
  header.set(2, "Blue");
  EXPECT_EQ(header.numberLabel->text(), "2");
  EXPECT_EQ(header.titleLabel->text(), "Blue");
  header.set(0, "");
  // Number 0 means no number: the label is blank but keeps its minimum width.
  EXPECT_EQ(header.numberLabel->text(), "");
  EXPECT_GE(header.numberLabel->minimumWidth(), 19);
}

TEST_F(PartsFixture, FullscreenMenuRowsFollowTheSlotsAndAVanishedSlotIsLeftAlone) {
  auto& slots = Store::get().settings.display.fullscreen;
  slots.resize(4);
  slots[0].display = "None";
  slots[1].display = "None";
  slots[1].name = "Stage";
  slots[2].display = "none";
  slots[3].display = " None";
  // Slot rows are widgets whose first button carries the label; plain actions give their own text
  // and separators a dash.
  const auto rows = [](QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions())
      if (auto* w = qobject_cast<QWidgetAction*>(a))
        texts << w->defaultWidget()->findChild<QPushButton*>()->text();
      else
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
  };
  {
    QMenu menu;
    fillFullscreenMenu(Engine::get(), menu);
    // F2 has no row although it is named, since its display is None; F1 keeps one with the same
    // display. The match is exact, so "none" and " None" are listed.
    EXPECT_EQ(rows(menu), QStringList({"F1  not set up", "F3  not set up", "F4  not set up", "-",
                                       "All On", "All Off",
                                       QString::fromUtf8("Fullscreen Settings\u2026")}));
  }
  EXPECT_EQ(fullscreenSlotLabel(1), "F2  Stage");
  QMenu menu;
  fillFullscreenMenu(Engine::get(), menu);
  // Shrinks the settings while the menu still has rows for the old slots. The output status keeps
  // four entries, so the refresh below meets more states than slots.
  Store::get().updateSettings([](AppSettings& s) { s.display.fullscreen.resize(1); });
  Store::get().production.outputStatus.fullscreenOn = {true, true, true, true};
  Store::get().touch();
  test::processPending();
  // Must exist before the clicks, as a dialog would otherwise wait for an operator. Three answers
  // are ready, one for each row.
  test::ModalAnswers answers({test::closeIt(), test::closeIt(), test::closeIt()});
  for (QPushButton* b : menu.findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("\u270E")) b->click();  // slots 3 and 4 are gone
  EXPECT_EQ(answers.count(), 1);  // only F1 asks for a name
  EXPECT_EQ(Store::get().settings.display.fullscreen.size(), 1u);
}

}  // namespace brv
