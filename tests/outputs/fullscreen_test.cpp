/*
 * Checks display choice, window placement and level mapping as plain functions on made-up slot and
 * display lists, then opens and closes windows through the shared Outputs object. That object
 * takes its slots from the Store's settings, so the window tests write the slots before they open
 * anything. Escape and the removal of a window's picture take effect through the event loop, so
 * the tests pump pending events until the state they wait for appears.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/store.h"
#include "outputs/fullscreen/display_choice.h"
#include "outputs/fullscreen/fullscreen_window.h"
#include "outputs/manager/outputs.h"
#include "state/settings_display_outputs.h"
#include "test_support.h"

using namespace brv;

namespace {

// One slot per text, in order. The texts count displays from 1, while the functions under test
// answer with screen indexes from 0.
std::vector<FullscreenOutput> fullscreenSlots(std::vector<std::string> displays) {
  std::vector<FullscreenOutput> slots;
  for (auto& d : displays) {
    FullscreenOutput s;
    s.display = d;
    slots.push_back(s);
  }
  return slots;
}

// The rectangles stand side by side: with a count of 2 the second spans x 1920 to 3839. The first
// is the primary display, and a count of 0 gives an empty list.
std::vector<out::DisplayInfo> displaysInARow(int count) {
  std::vector<out::DisplayInfo> list;
  for (int i = 0; i < count; ++i) list.push_back({QRect(i * 1920, 0, 1920, 1080), i == 0});
  return list;
}

}  // namespace

TEST(FullscreenDisplays, ChoiceAvoidsThePrimaryDisplay) {
  // Answers -1 for every slot, meaning that no other slot has a window on a screen yet.
  const auto none = [](int) { return -1; };
  struct Case {
    std::vector<std::string> settings;
    int displays;
    int slot;
    int want;
  } cases[] = {
      {{"1"}, 2, 0, 1},                   // the primary display is avoided
      {{"1"}, 1, 0, 0},                   // unless it is the only one
      {{"1", "1", "None", "None"}, 3, 0, 1},
      {{"1", "1", "None", "None"}, 3, 1, 1},  // no window open yet: display 2 is free
      {{"1", "2", "None", "None"}, 3, 0, 2},  // display 2 is slot 2's
      {{"9"}, 2, 0, 1},                   // past the end: the last display
      {{"x"}, 1, 0, 0},                   // no number: display 1
      {{"x"}, 2, 0, 1},                   // ... which gives way when it is the primary one
      {{"None"}, 2, 0, -1},
      {{""}, 2, 0, -1},
      {{"1", "2", "3"}, 3, 0, 1},  // every other display in use: the first that is not the primary
  };
  for (const auto& c : cases)
    EXPECT_EQ(out::screenForFullscreen(c.slot, fullscreenSlots(c.settings), displaysInARow(c.displays), none), c.want)
        << c.settings.front() << " on " << c.displays << " displays, slot " << c.slot;

  // Two slots on the primary display of three open on displays 2 and 3.
  const auto slots = fullscreenSlots({"1", "1"});
  const int first = out::screenForFullscreen(0, slots, displaysInARow(3), none);
  // The callback now reports slot 0 on screen 1, so slot 1 has to move on to screen 2. With
  // nothing open, the table above expects screen 1 for both.
  const int second = out::screenForFullscreen(1, slots, displaysInARow(3), [&](int j) { return j == 0 ? first : -1; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // A setting past the end comes out as the last index, 1 of two displays. A slot that is not in
  // the list, or an empty display list, gives -1.
  EXPECT_EQ(out::fullscreenScreenSetting(0, fullscreenSlots({"9"}), displaysInARow(2)), 1);
  EXPECT_EQ(out::fullscreenScreenSetting(0, {}, displaysInARow(2)), -1);
  EXPECT_EQ(out::fullscreenScreenSetting(0, fullscreenSlots({"1"}), {}), -1);
}

TEST(FullscreenDisplays, RectangleShiftAndLevels) {
  const auto d = displaysInARow(2);
  // A rectangle on the other display is shifted by the distance between the two: 100 + 1920 =
  // 2020. One already on the target stays, and one on no display at all goes to the target's left
  // edge.
  EXPECT_EQ(out::placeOnDisplay(QRect(100, 50, 640, 360), 1, d), QRect(2020, 50, 640, 360));
  EXPECT_EQ(out::placeOnDisplay(QRect(2000, 50, 640, 360), 1, d), QRect(2000, 50, 640, 360));
  EXPECT_EQ(out::placeOnDisplay(QRect(-5000, 0, 10, 10), 1, d), QRect(1920, 0, 10, 10));

  // The view's levels are scaled into the output's range: 16 + 32 * (235 - 16) / 255 is 43.5, cut
  // to 43. Black is held to 254 at most and white to at least black + 1, so 200/100 becomes
  // 200/201 and the range never turns empty.
  struct Levels {
    int viewBlack, viewWhite, black, white, wantBlack, wantWhite;
  } levels[] = {{0, 255, 16, 235, 16, 235}, {32, 255, 16, 235, 43, 235}, {0, 255, 0, 255, 0, 255},
                {0, 255, 200, 100, 200, 201}, {0, 255, 300, 255, 254, 255}};
  for (const auto& l : levels) {
    ViewKind v;
    v.black = l.viewBlack;
    v.white = l.viewWhite;
    const ViewKind got = out::withLevels(v, l.black, l.white);
    EXPECT_EQ(got.black, l.wantBlack) << l.black << "/" << l.white;
    EXPECT_EQ(got.white, l.wantWhite) << l.black << "/" << l.white;
  }
}

TEST(FullscreenWindows, EscapeClosesAndClicksMoveAtMostFivePixels) {
  auto& o = Outputs::get();
  auto& slots = Store::get().settings.display.fullscreen;
  slots = fullscreenSlots({"1", "None", "1", "None"});
  o.openFullscreen(0);
  o.openFullscreen(1);  // "None": stays closed
  ASSERT_TRUE(o.fullscreenOpen(0));
  EXPECT_FALSE(o.fullscreenOpen(1));
  EXPECT_EQ(Store::get().production.outputStatus.fullscreenOn, (std::vector<bool>{true, false, false, false}));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers at once and leaves the event on the stack to its owner, but the window
  // closes later, so the wait below has to process events.
  QCoreApplication::sendEvent(o.fullscreenWindow(0), &escape);
  EXPECT_TRUE(test::waitFor([&] {
    test::processPending();
    return !o.fullscreenOpen(0);
  }));
  EXPECT_FALSE(Store::get().production.outputStatus.fullscreen);

  o.toggleFullscreen(-1);  // none open: opens every slot that has a display
  EXPECT_TRUE(o.fullscreenOpen(0) && o.fullscreenOpen(2));
  // With a window open the same call closes them all, and the slots must read as closed right
  // away, without a wait.
  o.toggleFullscreen(-1);
  EXPECT_FALSE(o.fullscreenOpen(-1));

  // The offsets of 3 and 2 add up to 5, still a click; 4 and 2 add up to 6, a move.
  EXPECT_TRUE(FullscreenWindow::isClick({10, 10}, {13, 12}));
  EXPECT_FALSE(FullscreenWindow::isClick({10, 10}, {14, 12}));
}

TEST(FullscreenWindows, WithoutScreensTheFallbackPictureFollowsTheWindow) {
  struct Seen {
    int made = 0, resized = 0, kinds = 0, destroyed = 0;
  };
  // Counts into a Seen that outlives it, so its own destruction can still be checked after the
  // window is gone.
  struct FakePicture : FullscreenPicture {
    explicit FakePicture(Seen& s) : seen(s) {}
    ~FakePicture() override { ++seen.destroyed; }
    void setKind(const ViewKind&) override { ++seen.kinds; }
    // Adds 1 for a size with both sides above zero, and 0 for an empty one.
    void resize(int width, int height) override { seen.resized += width > 0 && height > 0; }
    Seen& seen;
  };
  Seen seen;
  // No drawing layer is installed here, so no window can be presented into.
  fullscreenFallback() = [&seen](FullscreenWindow&) {
    ++seen.made;
    return std::make_unique<FakePicture>(seen);
  };
  auto& o = Outputs::get();
  Store::get().settings.display.fullscreen = fullscreenSlots({"1"});
  o.openFullscreen(0);
  ASSERT_TRUE(o.fullscreenOpen(0));
  FullscreenWindow* window = o.fullscreenWindow(0);
  EXPECT_TRUE(test::waitFor([&] {
    test::processPending();
    return window->usesFallback();
  }));
  EXPECT_EQ(seen.made, 1);
  EXPECT_GE(seen.resized, 1);
  // A changed index makes this a different view. The count must then be exactly 1, so making the
  // fallback may not call setKind itself.
  ViewKind other = window->view();
  other.index += 1;
  window->setKind(other);
  EXPECT_EQ(seen.kinds, 1);
  o.closeFullscreen(0);
  EXPECT_TRUE(test::waitFor([&] {
    test::processPending();
    return seen.destroyed == 1;
  }));
  EXPECT_EQ(seen.made, 1);
  // The factory refers to the local `seen`, so it must not stay installed after this test.
  fullscreenFallback() = nullptr;
}
