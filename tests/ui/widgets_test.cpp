// Buttons, meters, faders, icons and the small widgets.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>
#include <ranges>

#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/meters.h"
#include "ui/kit/small_widgets.h"
#include "ui/kit/theme.h"
#include "ui/kit/tree_refill.h"

namespace brv::test {
namespace {

// A tree filled anew every few hundred milliseconds (a meeting's
// participants): the participant the operator clicked stays chosen, under
// the pointer, when others come in above; one who left leaves none chosen.
TEST(TreeRefill, TheChosenRowStaysChosenAndInPlaceThroughARefill) {
  QTreeWidget tree;
  tree.setColumnCount(1);
  tree.resize(300, 300);
  // The guard is made while the old rows still exist, because clear() deletes them together with
  // the current item and the selection. done() comes last, when the new rows stand. Each row
  // carries its id in UserRole, so a row can be known again although its item is a new object.
  const auto fill = [&tree](const QStringList& ids) {
    TreeRefill refill(&tree);
    tree.clear();
    for (const QString& id : ids) {
      auto* item = new QTreeWidgetItem(&tree);
      item->setData(0, Qt::UserRole, id);
      item->setText(0, "Guest " + id);
    }
    refill.done();
  };
  QStringList ids;
  for (int i = 0; i < 40; ++i) ids << QString::number(i);
  fill(ids);
  tree.show();
  QApplication::setActiveWindow(&tree);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // Row 18 at the top leaves row 20 third in the view, with rows hidden above it that a refill
  // could shift.
  tree.scrollToItem(tree.topLevelItem(18), QAbstractItemView::PositionAtTop);
  const QPoint at = tree.visualItemRect(tree.topLevelItem(20)).center();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(waitFor([&] { return tree.currentItem() == tree.topLevelItem(20); }));
  // Three rows in front move guest 20 from index 20 to 23. Were the scroll position merely kept,
  // the same point would lie over index 20, which now holds "Guest 17".
  fill(QStringList{"a", "b", "c"} + ids);
  ASSERT_NE(tree.currentItem(), nullptr);
  // The refill deleted the item that was clicked, so the row is compared by its text and not by
  // pointer.
  EXPECT_EQ(tree.currentItem()->text(0).toStdString(), "Guest 20");
  EXPECT_TRUE(tree.currentItem()->isSelected());
  ASSERT_NE(tree.itemAt(at), nullptr);
  EXPECT_EQ(tree.itemAt(at)->text(0).toStdString(), "Guest 20") << "under the pointer";
  ids.removeAll("20");
  fill(ids);
  EXPECT_TRUE(tree.selectedItems().isEmpty());
}

// Counts the polishes of widgets that use it.
class CountingStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the Fusion style handed to it.
  CountingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  // Overriding this overload hides the ones for the palette and the application; the using
  // declaration below brings them back. Only widget polishes are counted.
  void polish(QWidget* w) override {
    ++polishes;
    QProxyStyle::polish(w);
  }
  using QProxyStyle::polish;
  int polishes = 0;
};

// Delivers the event straight to the widget and returns once it is handled, so no event loop is
// needed and `pos` may even lie outside the widget. The held buttons include `button` except on a
// release, when it is already up; a handler that checks buttons() during a move therefore sees a
// drag.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST(Btn, StateSettersRepolishOnlyOnChange) {
  CountingStyle style;
  Btn b("Cut", "");
  b.setStyle(&style);
  EXPECT_TRUE(b.toolTip().isNull());
  EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
  struct Step {
    std::function<void()> set;
    int polishes;
  };
  // Each step starts from the state the one before left, so the order matters: the second
  // setLive(true) changes nothing and costs no polish, and setWarn(false) repeats the initial
  // state. setCentre is the exception, as it polishes even when given the value it already has.
  const Step steps[] = {
      {[&] { b.setLive(true); }, 1},   {[&] { b.setLive(true); }, 0},
      {[&] { b.setOn(true); }, 1},     {[&] { b.setOn(false); }, 1},
      {[&] { b.setCentre(true); }, 1}, {[&] { b.setCentre(true); }, 1},
      {[&] { b.setWarn(false); }, 0},  {[&] { b.setPreview(true); }, 1},
  };
  // No events are processed between the two readings, so a polish counts only if the setter itself
  // does it. Reading `before` at each step leaves out polishes caused by setStyle.
  for (const Step& s : steps) {
    const int before = style.polishes;
    s.set();
    EXPECT_EQ(style.polishes - before, s.polishes);
  }
  EXPECT_TRUE(b.property("live").toBool());
  EXPECT_TRUE(b.property("centre").toBool());
  EXPECT_FALSE(b.property("on").toBool());
  // setStyle does not take ownership, so the button lets go of the local style before both are
  // destroyed.
  b.setStyle(nullptr);
}

// A plain button paints the faces of its states itself; each must be the
// face the application sheet gives a push button with the same states, in
// every theme, pixel for pixel.
TEST(Btn, PaintsTheFacesTheSheetGivesItsStates) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  qApp->setStyleSheet(theme::styleSheet());
  // States by letter: on, live, preview, centre, warn, checked (k), down,
  // hover and disabled (x).
  const char* const cases[] = {"",   "o",  "l",  "p",  "c",   "w",   "co", "cl", "clw",
                               "lp", "k",  "ck", "d",  "h",   "hp",  "x",  "lx", "wx"};
  for (const QString& name : theme::palettes() | std::views::keys) {
    theme::applyTheme(name.toStdString(), "#FF8C00", "#006400");
    for (const std::string states : cases) {
      SCOPED_TRACE(name.toStdString() + " " + states);
      const auto has = [&](char c) { return states.find(c) != std::string::npos; };
      Btn b("In&put 1");
      QPushButton sheet("In&put 1");
      b.ensurePolished();  // the states change after the sheet's polish
      b.setOn(has('o')), b.setLive(has('l')), b.setPreview(has('p')), b.setWarn(has('w'));
      // Called only when wanted, because setCentre polishes on every call. An extra polish here
      // would spoil the cases that check states changed after the first one.
      if (has('c')) b.setCentre(true);
      // The reference button is not polished until grab(), so the sheet's property selectors see
      // these values at its first polish. Set after a polish, they would need another one to take
      // effect.
      for (const char* p : {"on", "live", "preview", "centre", "warn"})
        sheet.setProperty(p, b.property(p));
      for (QPushButton* w : {static_cast<QPushButton*>(&b), &sheet}) {
        // setCheckable must come before setChecked, which does nothing on a button that is not
        // checkable.
        w->setCheckable(has('k'));
        w->setChecked(has('k'));
        w->setDown(has('d'));
        // The style reads hover from this attribute, so no real pointer is needed.
        w->setAttribute(Qt::WA_UnderMouse, has('h'));
        w->setEnabled(!has('x'));
        w->resize(90, 24);
      }
      ASSERT_EQ(b.grab().toImage(), sheet.grab().toImage());
    }
  }
  // Flips only repaint: the sheet's palette of the first polish stays.
  Btn b("Cut");
  b.ensurePolished();
  const QColor text = b.palette().color(QPalette::ButtonText);
  b.setLive(true);
  EXPECT_EQ(b.palette().color(QPalette::ButtonText), text);
  // The sheet belongs to the whole application and would otherwise restyle the widgets of later
  // tests.
  qApp->setStyleSheet(QString());
}

TEST(SplitBtn, RightPressAsksForTheMenuAndArrowTooWithoutClicking) {
  SplitBtn split("Record", "Start recording");
  split.resize(120, 24);
  split.show();
  QSignalSpy clicked(&split, &SplitBtn::clicked);
  QSignalSpy menu(&split, &SplitBtn::menuRequested);
  QSignalSpy right(split.main, &Btn::rightClicked);
  sendMouse(split.main, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
  // The release is sent as well, to show that a full right click neither emits clicked nor leaves
  // the button down.
  sendMouse(split.main, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
  EXPECT_EQ(right.count(), 1);
  EXPECT_EQ(menu.count(), 1);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(split.main->isDown());

  split.arrow->click();
  // An assertion, since the next line reads the second request. Entry 0 is the one from the right
  // press; entry 1 must carry the arrow's bottom left corner in global coordinates.
  ASSERT_EQ(menu.count(), 2);
  EXPECT_EQ(menu.at(1).at(0).toPoint(), split.arrow->mapToGlobal(QPoint(0, split.arrow->height())));
  EXPECT_EQ(clicked.count(), 0);
  // The main button does reach clicked, so the zero counts above are not those of an unconnected
  // signal.
  split.main->click();
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(split.arrow->width(), 14);
}

TEST(MeterTexts, LawsAndTexts) {
  // The position is the fourth root of the level, held within 0 to 1: 0.1 gives 10^(-1/4) = 0.562,
  // and 2.0 and -1 end at the limits.
  const std::pair<double, double> positions[] = {{1.0, 1}, {0.1, 0.562}, {0, 0}, {2.0, 1},
                                                 {-1, 0},  {0.01, 0.316}};
  for (auto [x, p] : positions) EXPECT_NEAR(Meter::position(x), p, 0.0005) << x;
  // The fader law is the inverse, a fourth power: 75 gives 0.75^4 = 0.316, shown as 32% and 20 *
  // log10(0.316) = -10.0 dB. Shares under ten percent get one decimal, as 0.4^4 = 0.0256 does, and
  // values below zero read as zero.
  const std::pair<double, const char*> volumes[] = {
      {100, "100%   0.0 dB"}, {75, "32%   -10.0 dB"}, {40, "2.6%   -31.8 dB"},
      {0, "0%   -inf dB"},    {-5, "0%   -inf dB"},   {50, "6.3%   -24.1 dB"}};
  for (auto [v, text] : volumes) EXPECT_EQ(volumeText(v), text) << v;
  // The balance is rounded to whole percents before its side is chosen, so 0.004 reads as centre
  // and not as "R 0".
  const std::pair<double, const char*> balances[] = {
      {0, "Balance   C"}, {-0.25, "Balance   L 25"}, {1, "Balance   R 100"}, {0.004, "Balance   C"}};
  for (auto [v, text] : balances) EXPECT_EQ(balanceText(v), text) << v;
  Meter m([] { return Meter::Levels{0, 0}; });
  // The first line shows the levels passed in, the second the peaks the meter has gathered itself.
  // Nothing was painted yet, so the peaks are still -inf although the left level is full.
  EXPECT_EQ(m.levelText({1.0f, 0.0f}), "Level   L 0.0 dB   R -inf dB\nPeak (last 2 s)   L -inf dB   R -inf dB");
}

// A meter 11 wide and 100 high painted into an image at a time of the test's.
struct MeterRig {
  // The meter's callbacks read these fields through `this`, so a test changes them between paints,
  // and a rig must stay where it was built.
  Meter::Levels levels{0, 0};
  bool dim = false;
  std::int64_t now = 10000;
  Meter meter{[this] { return levels; }};
  MeterRig() {
    meter.resize(11, 100);
    // Time moves only when a test changes `now`, which makes limits exact to the millisecond.
    meter.clock = [this] { return now; };
    meter.dimmed = [this] { return dim; };
  }
  // Paints without a shown widget. The grey ground differs from the black trough and from the
  // bands, so untouched pixels can be told apart. Tests also call this just to bring the meter's
  // holds and peaks up to a new `now`.
  QImage paint() {
    QImage image(11, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter p(&image);
    meter.paintBars(p);
    return image;
  }
};

TEST(Meter, BandsClipMarkAndDimming) {
  MeterRig rig;
  rig.levels = {1.0f, 0.1f};  // 0 dBFS left, -20 dBFS right
  QImage image = rig.paint();
  // Two bars of 4 pixels and a gap of 1 make 9, centred in 11: the left bar starts at column 1,
  // the right at 6, and column 5 is the gap.
  const int left = (11 - 9) / 2, right = left + 5;
  // Trough between and around the bars.
  EXPECT_EQ(QColor(image.pixel(left + 4, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(0, 50)), QColor(Qt::gray));
  // The left bar: red on top, yellow, bright green, green, dark green.
  EXPECT_EQ(image.pixel(left, 0), QColor(0xFF, 0, 0).rgb());  // the clip mark row
  EXPECT_EQ(image.pixel(left, 1), QColor(0xFF, 0, 0).rgb());
  // By the fourth root law a row at fraction f of the height stands for 80 * log10(f) dBFS: row 10
  // is about -3.7, row 30 about -12.4, row 50 about -24 and row 90 about -80.
  EXPECT_EQ(image.pixel(left, 10), QColor(0xFF, 0xFF, 0).rgb());
  EXPECT_EQ(image.pixel(left, 30), QColor(0, 0xFF, 0).rgb());
  EXPECT_EQ(image.pixel(left, 50), QColor(0, 0xC0, 0).rgb());
  EXPECT_EQ(image.pixel(left, 90), QColor(0, 0x80, 0).rgb());
  // The right bar (-20 dBFS) reaches 56 % of the height, in its band.
  EXPECT_EQ(image.pixel(right, 45), QColor(0, 0xC0, 0).rgb());
  // 0.562 of 100 rows lights rows 44 to 99, so 43 is the first one sure to be dark.
  EXPECT_EQ(image.pixel(right, 43), QColor(Qt::black).rgb());
  EXPECT_EQ(image.pixel(right, 0), QColor(Qt::black).rgb());

  rig.dim = true;
  image = rig.paint();
  EXPECT_EQ(image.pixel(left, 90), QColor(0, 0x80, 0x80).rgb());
  // Dimming leaves the red band as it is. Row 1 is read because row 0 would show the clip mark
  // instead.
  EXPECT_EQ(image.pixel(left, 1), QColor(0xFF, 0, 0).rgb());
}

TEST(Meter, ClipHoldsAtMinusOneDbForTwoSeconds) {
  MeterRig rig;
  // The limit lies between these two values, a hair under the exact -1 dB of 0.8913. Both bars end
  // about three rows below the top, so red in row 0 can come only from the clip mark.
  rig.levels = {0.89f, 0.891f};
  QImage image = rig.paint();
  const int left = 1, right = 6;
  EXPECT_NE(image.pixel(left, 0), QColor(0xFF, 0, 0).rgb());   // 0.89 does not clip
  EXPECT_EQ(image.pixel(right, 0), QColor(0xFF, 0, 0).rgb());  // 0.891 does
  rig.levels = {0.5f, 0.89f};
  rig.now += 1999;
  EXPECT_EQ(rig.paint().pixel(right, 0), QColor(0xFF, 0, 0).rgb());  // kept alive
  // The mark is gone at exactly 2000 ms, while the peak below still counts at that age and drops
  // out one millisecond later.
  rig.now += 1;
  EXPECT_NE(rig.paint().pixel(right, 0), QColor(0xFF, 0, 0).rgb());
  // The peak of the last two seconds feeds the tool tip: 0.89 until it is
  // more than 2000 ms old.
  EXPECT_TRUE(rig.meter.levelText({0.5f, 0.5f}).contains("Peak (last 2 s)   L -1.0 dB"));
  rig.now += 1;
  // Painting lets the old sample expire. What remains is 0.5, or 20 * log10(0.5) = -6.0 dB.
  rig.paint();
  EXPECT_TRUE(rig.meter.levelText({0.5f, 0.5f}).contains("Peak (last 2 s)   L -6.0 dB"));
}

TEST(VFader, SetValuePressesWheelAndDoubleClick) {
  VFader f;
  f.resize(30, 112);  // travel 100
  QSignalSpy changed(&f, &VFader::valueChanged);
  // setValue holds the value within its range and emits nothing, so the signal count below stays
  // at zero; only the user's actions report a change.
  f.setValue(100.0005);
  EXPECT_EQ(f.value, 100);
  f.setValue(50);
  f.setValue(150);
  EXPECT_EQ(f.value, 100);
  EXPECT_EQ(changed.count(), 0);
  // The travel has a margin of 6 pixels at each end, so y gives 100 - (y - 6), clamped to 0 and
  // 100.
  EXPECT_DOUBLE_EQ(f.fromY(56), 50);
  EXPECT_DOUBLE_EQ(f.fromY(0), 100);
  EXPECT_DOUBLE_EQ(f.fromY(500), 0);

  f.setValue(50);  // handle centre line at 50 + 6
  sendMouse(&f, QEvent::MouseButtonPress, {15 + 20, 56}, Qt::LeftButton);  // beside the track
  sendMouse(&f, QEvent::MouseMove, {15 + 20, 80}, Qt::LeftButton);
  // 34 pixels below the handle's centre: a press on the bare track neither moves the handle there
  // nor starts a drag.
  sendMouse(&f, QEvent::MouseButtonPress, {15, 90}, Qt::LeftButton);  // track, away from handle
  sendMouse(&f, QEvent::MouseMove, {15, 95}, Qt::LeftButton);
  EXPECT_EQ(f.value, 50);
  sendMouse(&f, QEvent::MouseButtonPress, {15, 58}, Qt::LeftButton);  // grabbed 2 below centre
  // The grab offset of 2 is kept, so the centre goes to 76 and the value to 100 - (76 - 6) = 30,
  // without a jump at the press.
  sendMouse(&f, QEvent::MouseMove, {15, 78}, Qt::LeftButton);
  sendMouse(&f, QEvent::MouseButtonRelease, {15, 78}, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(f.value, 30);
  EXPECT_EQ(changed.count(), 1);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(15, 10), f.mapToGlobal(QPointF(15, 10)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f, &dbl);
  // A double click resets to 100 and ignores its height, which would have given 96.
  EXPECT_EQ(f.value, 100);
  QWheelEvent wheel(QPointF(15, 50), f.mapToGlobal(QPointF(15, 50)), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&f, &wheel);
  // One wheel notch, 120 units, is worth 2.
  EXPECT_EQ(f.value, 98);
}

TEST(HBalanceAndKnob, DragsSnapAndClamp) {
  HBalance b;
  b.resize(109, 12);  // x = 4 + (v + 1) / 2 * 100
  QSignalSpy changed(&b, &HBalance::valueChanged);
  // x = 55 works out to 0.02, near enough to the centre to snap to 0. Later, 79 gives 0.5 and 0
  // gives -1.08, clamped to -1.
  sendMouse(&b, QEvent::MouseButtonPress, {55, 5}, Qt::LeftButton);  // 2 % right of centre
  EXPECT_EQ(b.value, 0);
  sendMouse(&b, QEvent::MouseMove, {79, 5}, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(b.value, 0.5);
  sendMouse(&b, QEvent::MouseMove, {0, 5}, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(b.value, -1);
  // The press reports as well as the two moves, though it landed on the centre.
  EXPECT_EQ(changed.count(), 3);

  Knob k;
  sendMouse(&k, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  // Dragging down lowers the knob and dragging up raises it; both moves are long enough to end at
  // a limit.
  sendMouse(&k, QEvent::MouseMove, {10, 160}, Qt::LeftButton);
  EXPECT_EQ(k.value, 0);
  sendMouse(&k, QEvent::MouseMove, {10, 4}, Qt::LeftButton);
  EXPECT_EQ(k.value, 100);
}

QImage iconImage(const QString& name, QSize size, QRectF rect, QColor colour = Qt::white) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  drawIcon(p, name, rect, colour);
  return image;
}

// Rows with a visible pixel in column x.
int paintedRows(const QImage& image, int x) {
  int rows = 0;
  // The threshold leaves out the faint edge pixels of antialiasing, which would make a line look
  // thicker.
  for (int y = 0; y < image.height(); ++y) rows += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
  return rows;
}

TEST(Icons, CentringPenWidthsColoursAndUnknownNames) {
  // A 32 x 16 rectangle holds the 16 x 16 icon 8 pixels in.
  const QImage wide = iconImage("grid", {32, 16}, QRectF(0, 0, 32, 16));
  const QImage square = iconImage("grid", {16, 16}, QRectF(0, 0, 16, 16));
  // The shift is a whole number of pixels, so antialiasing falls the same way and the images can
  // be compared exactly.
  EXPECT_EQ(wide.copy(8, 0, 16, 16), square);
  EXPECT_EQ(qAlpha(wide.pixel(2, 8)), 0);

  // The pen is s / 11 wide, never under a pixel.
  EXPECT_NEAR(paintedRows(iconImage("minus", {176, 176}, QRectF(0, 0, 176, 176)), 88), 16, 1);
  // 9 / 11 is 0.8 of a pixel, so here the lower limit applies, while 176 and 22 give 16 and 2.
  EXPECT_GE(paintedRows(iconImage("minus", {9, 9}, QRectF(0, 0, 9, 9)), 4), 1);
  EXPECT_NEAR(paintedRows(iconImage("minus", {22, 22}, QRectF(0, 0, 22, 22)), 11), 2, 1);

  // "lock" is gold whatever colour is asked for; "lockopen" takes it.
  const QImage lock = iconImage("lock", {64, 64}, QRectF(0, 0, 64, 64), Qt::blue);
  EXPECT_EQ(QColor(lock.pixel(32, 48)).name(), "#e0b030");
  const QImage open = iconImage("lockopen", {64, 64}, QRectF(0, 0, 64, 64), Qt::blue);
  EXPECT_EQ(QColor(open.pixel(32, 48)).name(), "#0000ff");
  const QImage bars = iconImage("bars", {64, 64}, QRectF(0, 0, 64, 64), Qt::blue);
  // This part of "bars" has a fixed colour too, despite the blue asked for.
  EXPECT_EQ(QColor(bars.pixel(10, 30)).name(), "#ff4040");

  // Unknown names and capitalised ones paint nothing and leave the painter.
  QImage blank(16, 16, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  QPainter p(&blank);
  p.setPen(QPen(Qt::red, 3));
  // "play" is a known name, so "Play" shows that case matters.
  for (const char* name : {"nothing", "Play", ""}) drawIcon(p, name, QRectF(0, 0, 16, 16), Qt::white);
  EXPECT_EQ(p.pen().color(), QColor(Qt::red));
  EXPECT_EQ(p.pen().width(), 3);
  p.end();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);

  // Every name paints something.
  for (const QString& name : iconNames()) {
    const QImage image = iconImage(name, {32, 32}, QRectF(0, 0, 32, 32));
    bool any = false;
    for (int y = 0; y < 32 && !any; ++y)
      for (int x = 0; x < 32 && !any; ++x) any = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(any) << name.toStdString();
  }
  // Adding or removing an icon means changing this count.
  EXPECT_EQ(iconNames().size(), 38);

  const QIcon play = icon("play", Qt::white, 16);
  const QPixmap pixmap = play.pixmap(QSize(16, 16), 2.0);
  // 16 logical pixels at a ratio of 2 need 32 device pixels.
  EXPECT_EQ(pixmap.size(), QSize(32, 32));
  EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
}

TEST(SmallWidgets, VTabColoursAndClicks) {
  VTab tab("AUDIO");
  tab.resize(20, 80);
  EXPECT_EQ(tab.width(), 20);
  QSignalSpy clicked(&tab, &VTab::clicked);
  sendMouse(&tab, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
  // The press alone emits clicked, with the right button too; no release was sent.
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(tab.grab().toImage().pixelColor(1, 1), theme::tabBlue);
  // A plain field that asks for no repaint; grab() draws the widget anew, so the change shows at
  // once. The same holds for arrowKind below.
  tab.active = false;
  EXPECT_EQ(tab.grab().toImage().pixelColor(1, 1), QColor(0x2A, 0x4A, 0x66));

  ArrowLabel label("Sort");
  label.arrowKind = 6;
  label.resize(80, 20);
  const QImage withArrow = label.grab().toImage();
  label.arrowKind = 0;
  EXPECT_NE(label.grab().toImage(), withArrow);
}

}  // namespace
}  // namespace brv::test
