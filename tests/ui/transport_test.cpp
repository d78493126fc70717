/*
 * Covers the bar below a monitor that shows and steers playback, from its arithmetic up to the
 * assembled widget. The first tests call the pure helpers that turn times, pixels and wheel turns
 * into texts and positions, and that decide what a bar shows. The next drives a lone seek bar with
 * wheel events. The rest build whole bars on the shared Store, change the input on output or
 * preview, and call refresh() where the widgets have to follow the change.
 */
#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "engine/engine.h"
#include "main_window_support.h"
#include "ui/kit/button.h"
#include "ui/transport/position_bar.h"
#include "ui/transport/transport_bar.h"
#include "ui/transport/transport_text.h"
#include "ui_kit_support.h"

namespace brv {

namespace {

using TransportFixture = test::MainWindowFixture;

// Sends one vertical wheel turn to the widget; a delta of 120 is one notch of a usual mouse. The
// event starts out ignored, so `accepted` tells whether a handler took it. `accepted` may be null
// when the caller does not care.
void turnWheel(QWidget& w, int delta, Qt::KeyboardModifiers modifiers, bool* accepted) {
  QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  e.setAccepted(false);
  QCoreApplication::sendEvent(&w, &e);
  if (accepted) *accepted = e.isAccepted();
}

}  // namespace

TEST(TransportText, FormatsTimes) {
  using transport::formatTime;
  // 3725999 ms is 1 h 2 min 5.999 s; the rest of a second is dropped, not rounded up.
  EXPECT_EQ(formatTime(3725999), "01:02:05");
  EXPECT_EQ(formatTime(-500), "00:00:00");
  EXPECT_EQ(formatTime(0), "00:00:00");
  // Hours neither wrap at 24 nor stop at two digits: 360000000 ms is exactly 100 hours.
  EXPECT_EQ(formatTime(360000000.0 + 1000), "100:00:01");
  EXPECT_EQ(transport::timeText(1000, 0, -1, {}), "00:00:01");
  EXPECT_EQ(transport::timeText(1000, 5000, -1, {}), "00:00:01 / 00:00:05 / 00:00:04");
  // The third number is the time left. An end at 3000 replaces the duration in it, so 3000 - 1000
  // leaves 2 seconds; past that end it stays at zero. An end of -1 or 0 counts as not set, and the
  // time left then runs to the full duration.
  EXPECT_EQ(transport::timeText(1000, 5000, 3000, {}), "00:00:01 / 00:00:05 / 00:00:02");
  EXPECT_EQ(transport::timeText(4000, 5000, 3000, {}), "00:00:04 / 00:00:05 / 00:00:00");
  EXPECT_EQ(transport::timeText(1000, 5000, 0, {}), "00:00:01 / 00:00:05 / 00:00:04");
  // The index counts from 0 and the text from 1, so index 2 of 5 reads 3/5.
  EXPECT_EQ(transport::timeText(0, 0, -1, transport::listPrefix(2, 5)), "3/5  00:00:00");
}

TEST(TransportText, SeekAndWheelMapping) {
  EXPECT_EQ(transport::seekPosition(6, 212, 10000), 0);
  EXPECT_EQ(transport::seekPosition(206, 212, 10000), 10000);
  // The seek bar keeps 6 pixels free at either end: (106 - 6) / (212 - 12) is half of the 10000
  // ms.
  EXPECT_EQ(transport::seekPosition(106, 212, 10000), 5000);
  EXPECT_EQ(transport::seekPosition(-50, 212, 10000), 0);
  EXPECT_EQ(transport::seekPosition(8, 13, 1000), 1000);  // divides by at least 1
  // 10 - 12 would be negative, so the divisor becomes 1 and (7 - 6) / 1 is the full duration.
  EXPECT_EQ(transport::seekPosition(7, 10, 1000), 1000);
  // One notch moves one frame, here 40 ms, or ten frames with the last argument true: 1000 + 400 =
  // 1400. The result is held between 0 and the duration, as the last two lines show.
  EXPECT_EQ(transport::wheelPosition(1000, 5000, 40, 120, true), 1400);
  EXPECT_EQ(transport::wheelPosition(1000, 5000, 40, -120, false), 960);
  EXPECT_EQ(transport::wheelPosition(100, 5000, 40, -120, true), 0);
  EXPECT_EQ(transport::wheelPosition(4900, 5000, 40, 120, true), 5000);
}

TEST(TransportText, WhatABarShows) {
  struct Case {
    bool exists, playable, items, output, under;
    bool shown, controls, listLike;
  };
  // A bar shows when its input is playable. Its controls come with it, except on the output while
  // `under` is false. An input with items also gets the list look.
  const Case cases[] = {
      {false, false, false, false, true, false, false, false},
      {true, false, false, false, true, false, false, false},  // a colour or a camera
      {true, true, false, false, false, true, true, false},    // the preview always controls
      {true, true, false, true, false, true, false, false},    // output: read-only
      {true, true, false, true, true, true, true, false},
      {true, true, true, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    const transport::Shown s = transport::shownFor(c.exists, c.playable, c.items, c.output, c.under);
    EXPECT_EQ(s.shown, c.shown);
    EXPECT_EQ(s.controls, c.controls);
    EXPECT_EQ(s.listLike, c.listLike);
  }
}

TEST(TransportText, MarkMenuEnablesResetsOnlyForSetMarks) {
  // The arguments are the position, the mark in and the mark out, with -1 for a mark that is not
  // set. The position goes into the text of the setting entries, a set mark into the text of its
  // reset entry.
  auto items = transport::markItems(61000, -1, -1);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].text, "Mark In (00:01:01)");
  EXPECT_EQ(items[1].function, "MarkOut");
  EXPECT_TRUE(items[2].text.isEmpty());
  EXPECT_EQ(items[3].text, "Reset Mark In");
  EXPECT_FALSE(items[3].enabled);
  EXPECT_FALSE(items[4].enabled);
  EXPECT_FALSE(items[5].enabled);
  items = transport::markItems(0, 2000, -1);
  EXPECT_EQ(items[3].text, "Reset Mark In (00:00:02)");
  EXPECT_TRUE(items[3].enabled);
  EXPECT_EQ(items[4].text, "Reset Mark Out");
  EXPECT_FALSE(items[4].enabled);
  // One set mark is enough to enable the entry that resets both.
  EXPECT_TRUE(items[5].enabled);
  EXPECT_EQ(items[5].function, "MarkReset");
}

TEST(PositionBarInput, ReadOnlyAndDurationlessBarsDoNotSeek) {
  PositionBar bar;
  bar.resize(212, 20);
  std::vector<double> seeks;
  bar.onSeek = [&seeks](double ms) { seeks.push_back(ms); };
  bool accepted = true;
  turnWheel(bar, 120, Qt::NoModifier, &accepted);
  EXPECT_FALSE(accepted);  // no duration: the wheel goes to the parent
  bar.duration = 5000;
  bar.position = 1000;
  bar.frameMs = 40;
  turnWheel(bar, 120, Qt::ShiftModifier, &accepted);
  EXPECT_TRUE(accepted);
  turnWheel(bar, -120, Qt::NoModifier, &accepted);
  // Shift steps ten frames, 1000 + 400 = 1400. The plain turn back gives 1400 - 40 = 1360, so the
  // bar moved its own position on the first turn; the callback here stores nothing in it.
  EXPECT_EQ(seeks, (std::vector<double>{1400, 1360}));
  bar.readOnly = true;
  turnWheel(bar, 120, Qt::NoModifier, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(seeks.size(), 2u);
}

TEST_F(TransportFixture, OutputBarIsReadOnlyUnlessControlsAreAskedFor) {
  Store::get().settings.options.videoControlsUnderOutput = false;
  InputState& clip = addTypedInput("clip", "Video", "Clip");
  clip.duration = 5000;
  clip.position = 1000;
  addTypedInput("red", "Colour", "Red");
  Store::get().production.active = "clip";
  Store::get().production.preview = "red";
  QWidget window;
  auto* output = new TransportBar(Engine::get(), true, &window);
  auto* preview = new TransportBar(Engine::get(), false, &window);
  // isVisible() is true in Qt only when the parents are shown too, so without a shown window the
  // visibility checks below would fail for the wrong reason.
  test::showUnseen(window);
  output->refresh();
  EXPECT_TRUE(output->positionBar->isVisible());
  EXPECT_TRUE(output->positionBar->readOnly);
  EXPECT_EQ(output->positionBar->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(output->playButton->isVisible());
  EXPECT_EQ(output->timeLabel->text(), "00:00:01 / 00:00:05 / 00:00:04");
  EXPECT_EQ(output->inputKey, "clip");
  // A colour on the preview: nothing shown, no key.
  EXPECT_FALSE(preview->positionBar->isVisible());
  EXPECT_FALSE(preview->restartButton->isVisible());
  EXPECT_TRUE(preview->inputKey.empty());

  // The output bar's menu switches its controls on; the preview bar has none.
  test::ModalAnswers answers({test::pick("Show video controls under Output (Restart, Play / Pause, Loop, seek)")});
  preview->showContextMenu(QPoint(1, 1));
  EXPECT_EQ(answers.count(), 0);
  output->showContextMenu(QPoint(1, 1));
  EXPECT_EQ(answers.count(), 1);
  EXPECT_TRUE(Store::get().settings.options.videoControlsUnderOutput);
  // The menu writes only the option into the settings; refresh() brings the widgets in line with
  // it.
  output->refresh();
  EXPECT_FALSE(output->positionBar->readOnly);
  EXPECT_EQ(output->positionBar->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(output->playButton->isVisible());
  EXPECT_FALSE(output->nextButton->isVisible());
}

// A right-click anywhere on the output bar opens its menu: on the time
// text, on the read-only seek bar and on the bar between them, as the
// pointer delivers it (a right press, then the context menu event).
TEST_F(TransportFixture, TheOutputBarsMenuOpensFromItsTextAndItsSeekBar) {
  Store::get().settings.options.videoControlsUnderOutput = false;
  InputState& clip = addTypedInput("clip", "Video", "Clip");
  clip.duration = 5000;
  Store::get().production.active = "clip";
  QWidget window;
  window.resize(600, 40);
  auto* output = new TransportBar(Engine::get(), true, &window);
  output->resize(600, 26);
  test::showUnseen(window);
  output->refresh();
  const std::vector<std::pair<const char*, QWidget*>> targets = {
      {"time text", output->timeLabel}, {"seek bar", output->positionBar}, {"bar", output}};
  for (const auto& [name, target] : targets) {
    QStringList menus;
    test::ModalAnswers answers({[&menus](QWidget& modal) {
      if (auto* menu = qobject_cast<QMenu*>(&modal))
        for (QAction* a : menu->actions()) menus << a->text();
      // Closing without choosing leaves the option off, so the next target meets the same
      // read-only bar and the same menu entry.
      modal.close();
    }});
    const QPoint at(target->width() / 2, target->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // Qt passes an ignored context menu event on to the parent widget, so one sent to the label or
    // the seek bar can still reach the bar around them.
    QApplication::sendEvent(target, &menu);
    EXPECT_EQ(menus,
              QStringList{"Show video controls under Output (Restart, Play / Pause, Loop, seek)"})
        << name;
  }
}

TEST_F(TransportFixture, ListInputsShowTheirItemAndStepButtons) {
  InputState& list = addTypedInput("list", "List", "Songs");
  list.list = ListState();
  list.list->items.resize(5);
  list.selectedIndex = 2;
  Store::get().production.preview = "list";
  QWidget window;
  auto* bar = new TransportBar(Engine::get(), false, &window);
  test::showUnseen(window);
  bar->refresh();
  EXPECT_TRUE(bar->nextButton->isVisible());
  EXPECT_TRUE(bar->previousButton->isVisible());
  EXPECT_EQ(bar->timeLabel->text(), "3/5  00:00:00");
}

TEST_F(TransportFixture, ButtonsActOnTheInputShownWhenClicked) {
  addTypedInput("a", "Video", "A");
  addTypedInput("b", "Video", "B");
  Store::get().production.preview = "a";
  TransportBar bar(Engine::get(), false, nullptr);
  EXPECT_EQ(bar.inputKey, "a");
  Store::get().production.preview = "b";  // before the next poll
  // The bar was built while "a" was on the preview and has not refreshed since. The click has to
  // look up the input in the Store at that moment, or it would loop "a", which is no longer there.
  bar.loopButton->click();
  EXPECT_TRUE(Store::get().input("b")->loop);
  EXPECT_FALSE(Store::get().input("a")->loop);
}

}  // namespace brv
