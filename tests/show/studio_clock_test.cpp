// The studio clock: its display choice, face layout and texts, options, the
// painted face and the full-screen function.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <QtMath>

#include "app/module_ext.h"
#include "show/studio/ui/studio_clock.h"
#include "show/studio/ui/studio_face.h"
#include "show_fixture.h"
#include "top_windows.h"

namespace brv::test {
namespace {

using namespace show;

// The cases call the clock's plain functions first (display choice, layout, texts, options), then
// check the painted face by pixel and the full-screen function through its windows. PaintedFace
// recomputes positions from faceLayout() and feeds in a card from nextEventCard(), so a change to
// either function can show up there too. The window case goes through a fixed series of opens and
// closes in which each step relies on the state left by the one before.
class StudioClockTest : public ShowTest {};

// The request n is a 1-based display number, 0 closes and -1 toggles; a result of 0 means no clock
// is shown. A number past the end falls back to the last display (5 of 2 gives 2), and a toggle
// opens on the last one. With no displays the result is 0 whatever was asked.
TEST_F(StudioClockTest, DisplayChoice) {
  struct Case {
    int n, count;
    bool open;
    int display;
  } cases[] = {{5, 2, false, 2}, {1, 2, true, 1},  {-1, 2, false, 2}, {-1, 2, true, 0},
               {0, 2, false, 0}, {0, 2, true, 0},  {3, 0, false, 0},  {-1, 0, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(studioClockDisplay(c.n, c.count, c.open), c.display) << c.n << " " << c.count << " " << c.open;
}

TEST_F(StudioClockTest, LayoutLandscapeAndPortrait) {
  const FaceLayout l = faceLayout(1920, 1080);
  EXPECT_TRUE(l.landscape);
  // The values fit together: with m = 1080 / 28 = 38.57, the diameter is half the width less two
  // margins, 960 - 77.14 = 882.86. The panel starts half a margin past the middle and ends one
  // margin before the right edge.
  EXPECT_NEAR(l.m, 38.57, 0.01);
  EXPECT_NEAR(l.diameter, 882.86, 0.01);
  EXPECT_NEAR(l.panel.x(), 979.29, 0.01);
  EXPECT_NEAR(l.panel.width(), 902.14, 0.01);
  // Wider than tall is not enough for the landscape layout: 1000 by 900 still stacks the panel
  // under the dial.
  const FaceLayout p = faceLayout(1000, 900);
  EXPECT_FALSE(p.landscape);
  EXPECT_NEAR(p.diameter, 0.52 * 900, 0.01);
  EXPECT_NEAR(p.panel.y(), 2 * p.m + p.diameter, 0.01);
}

TEST_F(StudioClockTest, LedDigitsAndCounts) {
  QString suffix;
  // The 12-hour form has no leading zero and turns hour 0 into 12; AM or PM comes back through the
  // pointer, which may be null in the 24-hour form.
  EXPECT_EQ(ledHoursMinutes(QTime(0, 5), false, &suffix), "12:05");
  EXPECT_EQ(suffix, "AM");
  EXPECT_EQ(ledHoursMinutes(QTime(13, 5), false, &suffix), "1:05");
  EXPECT_EQ(suffix, "PM");
  EXPECT_EQ(ledHoursMinutes(QTime(0, 5), true, nullptr), "00:05");
  EXPECT_EQ(formatElapsed(-5), "00:00:00");
  // 101 hours plus 61.999 seconds: hours run on past 99 and the last 999 ms are cut off, not
  // rounded up.
  EXPECT_EQ(formatElapsed(3600 * 1000 * 101.0 + 61999), "101:01:01");
}

TEST_F(StudioClockTest, NextEventCard) {
  // The captions below hold local clock times, so they match only where kShowNoon is 12:00 on a
  // Monday in the local time zone.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(kShowNoon);
  InfoCard near = nextEventCard(0, "Opening", now.addSecs(30), now, true);
  EXPECT_EQ(near.caption, "NEXT EVENT  ·  12:00:30");
  EXPECT_EQ(near.main, "Opening");
  EXPECT_EQ(near.right, "00:00:30");
  EXPECT_EQ(near.rightColour, QColor("#FF9500"));
  EXPECT_EQ(near.border, QColor("#FF9500"));
  EXPECT_TRUE(near.active);
  // The orange warning is on at 30 seconds and off at 90, so the limit lies between the two.
  InfoCard far = nextEventCard(0, "Later", now.addSecs(90), now, true);
  EXPECT_EQ(far.rightColour, QColor("#D8DADD"));
  EXPECT_EQ(far.border, QColor("#3E4854"));
  // An event on another day gets its weekday in the caption, and the countdown changes to whole
  // days. The last argument drives both the active flag and the SCHEDULER OFF note.
  InfoCard days = nextEventCard(0, "Trip", now.addDays(3), now, false);
  EXPECT_EQ(days.right, "3 d");
  EXPECT_EQ(days.caption, "NEXT EVENT  ·  Thu 12:00:00  ·  SCHEDULER OFF");
  EXPECT_FALSE(days.active);
  // Index -1 stands for no event; the empty time must not produce a countdown.
  InfoCard none = nextEventCard(-1, {}, {}, now, true);
  EXPECT_EQ(none.main, "No scheduled events");
  EXPECT_TRUE(none.right.isEmpty());
}

TEST_F(StudioClockTest, OptionsAreLenientAndStoredWhole) {
  EXPECT_EQ(loadClockOptions(), ClockOptions());
  // One unknown colour name and one value of the wrong type. The name is kept as stored and only
  // clockColour() replaces it with red, while the string for h24 gives way to the default, true.
  setSettingsExt("studioClock", nlohmann::json{{"colour", "Purple"}, {"h24", "no"}});
  EXPECT_EQ(loadClockOptions().colour, "Purple");
  EXPECT_TRUE(loadClockOptions().h24);
  EXPECT_EQ(clockColour("Purple"), QColor("#FF2D1F"));
  EXPECT_EQ(clockColour("green"), QColor("#FF2D1F"));  // names compare exactly
  editClockOptions([](ClockOptions& o) { o.style = "LED"; });
  // An edit writes back all four fields, so the unreadable h24 is now stored as true and
  // secondHand appears with its default.
  EXPECT_EQ(settingsExt("studioClock"),
            (nlohmann::json{{"style", "LED"}, {"colour", "Purple"}, {"h24", true}, {"secondHand", false}}));
}

// The painted face: at hh:mm:00 the top second dot is lit in the accent
// and the next one dim; the 30 s event card's outline is orange.
TEST_F(StudioClockTest, PaintedFace) {
  FaceData d;
  d.now = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0));
  d.options.colour = "Green";
  d.next = nextEventCard(0, "Opening", d.now.addSecs(30), d.now, true);
  // A QImage made this way starts with undefined pixels, so the black corner checked below must
  // come from the painter. The inner block ends the painter before the pixels are read.
  QImage image(1920, 1080, QImage::Format_RGB32);
  {
    QPainter p(&image);
    paintStudioFace(p, 1920, 1080, d);
  }
  const FaceLayout l = faceLayout(1920, 1080);
  const QPointF c = l.dial.center();
  const double r = l.diameter / 2;
  // The second dots lie on a circle at 0.93 of the dial's radius, and the top one stands for
  // second 0.
  const QColor top = image.pixelColor(QPointF(c.x(), c.y() - 0.93 * r).toPoint());
  EXPECT_EQ(top, QColor("#2BE35A"));
  // One second is 360 / 60 = 6 degrees, clockwise from the top.
  const double a = qDegreesToRadians(6.0);
  const QColor second = image.pixelColor(QPointF(c.x() + 0.93 * r * std::sin(a), c.y() - 0.93 * r * std::cos(a)).toPoint());
  // A dim dot is each accent component divided by 7 in whole numbers, plus 8: 43, 227 and 90
  // become 14, 40 and 20.
  EXPECT_EQ(second, QColor(0x2B / 7 + 8, 0xE3 / 7 + 8, 0x5A / 7 + 8));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
  // The next-event card's outline: the last card, at the panel's left edge.
  const double PH = l.panel.height(), g = 0.035 * PH, u = (PH - 4 * g) / 0.915;
  // The panel's height is four gaps plus cards that add up to 0.915 u. The last card is 0.17 u
  // high, so 0.085 u below its top is the middle of its left edge, clear of the corners.
  const double cardTop = l.panel.bottom() - 0.17 * u;
  const QColor edge = image.pixelColor(QPointF(l.panel.x() + 1.5, cardTop + 0.085 * u).toPoint());
  EXPECT_EQ(edge, QColor("#FF9500"));
}

TEST_F(StudioClockTest, FullscreenFunctionAndWindow) {
  EXPECT_EQ(failure("StudioClockFullscreen", "abc"),
            "Value = display number (1, 2 …), Off, or empty to toggle");
  // Negative numbers are refused here, although studioClockDisplay() takes -1 as the toggle.
  EXPECT_FALSE(failure("StudioClockFullscreen", "-2").empty());
  EXPECT_EQ(failure("StudioClockFullscreen", "0"), "");
  EXPECT_EQ(studioClockFullscreenView(), nullptr);
  // A display that is not there is refused: the clock covers no other one.
  const int screens = static_cast<int>(QGuiApplication::screens().size());
  // studioClockDisplay() would fall back to the last display, but the function refuses first. With
  // one display, asking for 2 gives "1 to 1 here" and "there is no display 2".
  EXPECT_EQ(failure("StudioClockFullscreen", std::to_string(screens + 1)),
            "Value = display number (1 to " + std::to_string(screens) +
                " here), Off, or empty to toggle: there is no display " +
                std::to_string(screens + 1));
  EXPECT_EQ(studioClockFullscreenView(), nullptr);
  run("StudioClockFullscreen", std::to_string(screens));
  QWidget* view = studioClockFullscreenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle(), "Studio Clock (Fullscreen)");
  EXPECT_EQ(view->screen(), QGuiApplication::screens().last());
  run("StudioClockFullscreen", "1");  // replaces it
  // The old pointer is only compared, not followed, because its window has been replaced.
  EXPECT_NE(studioClockFullscreenView(), view);
  run("StudioClockFullscreen", "OFF");
  EXPECT_EQ(studioClockFullscreenView(), nullptr);
  run("StudioClockFullscreen");  // toggles on, then off
  EXPECT_NE(studioClockFullscreenView(), nullptr);
  // A blank value counts as empty and so toggles as well.
  run("StudioClockFullscreen", " ");
  EXPECT_EQ(studioClockFullscreenView(), nullptr);
  processPending();

  openStudioClock();
  openStudioClock();
  int windows = 0;
  // The title is compared whole, so a window titled "Studio Clock (Fullscreen)" would not be
  // counted.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Studio Clock" && w->isVisible()) ++windows;
  EXPECT_EQ(windows, 1);
  // The QPointer check skips a window that was destroyed while an earlier one in the list was
  // being closed.
  for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
    if (w && w->windowTitle() == "Studio Clock") w->close();
  processPending();
}

}  // namespace
}  // namespace brv::test
