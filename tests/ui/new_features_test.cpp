/*
 * Checks the marks on recently added controls through the public calls: isNewFeature and newSuffix
 * answer for an id, markNew puts a dot on a widget, and seenFeature and setNewFeaturesOff end the
 * marking. The fixture gives the marks a clock that reads its own counter, so a test crosses the
 * time limit by adding to a number, while the hover test waits in real time. Recorded sightings
 * are checked or planted directly in the layout settings file, under the newFeatures keys. Dots
 * are found as child widgets by their tooltip.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>

#include "app/paths.h"
#include "main_window_support.h"
#include "test_support.h"
#include "ui/kit/theme.h"
#include "ui/marks/new_features.h"

namespace brv {

namespace {

// Each test runs in its own process, so the marks' settings store opens in
// this fixture's temporary configuration folder.
class NewFeatureMarks : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    test::MainWindowFixture::SetUp();
    // The clock reads the member at the moment it is asked, so adding to now in a test takes
    // effect with the next question.
    marks::setClock([this] { return now; });
  }
  // The clock function holds a pointer to this fixture, so it is replaced before the fixture is
  // destroyed.
  void TearDown() override { marks::setClock({}); }

  // Searches all descendants by tooltip text, so a change of that wording makes the tests below
  // find no dot. Returns null when the widget has none.
  QWidget* dotOn(QWidget& w) {
    for (QWidget* child : w.findChildren<QWidget*>())
      if (child->toolTip() == "New in this version") return child;
    return nullptr;
  }

  // Milliseconds, the unit of kNewForMs.
  std::int64_t now = 1'700'000'000'000;
};

}  // namespace

TEST_F(NewFeatureMarks, NewForThirtyDaysFromTheFirstQuestion) {
  // The first question also starts the period: the steps of the clock below count from here.
  EXPECT_TRUE(isNewFeature("audioRecorder"));
  EXPECT_EQ(newSuffix("audioRecorder"), QString::fromUtf8("  \u25CF"));
  // The limit itself is outside the period: at an age of kNewForMs - 1 the feature is new, one
  // millisecond later it is not.
  now += marks::kNewForMs - 1;
  EXPECT_TRUE(isNewFeature("audioRecorder"));
  now += 1;
  EXPECT_FALSE(isNewFeature("audioRecorder"));
  EXPECT_TRUE(newSuffix("audioRecorder").isEmpty());
  // A first sighting in the future still counts as new.
  QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).setValue("newFeatures/first/renderGraph", qint64(now + 5000));
  // The planted sighting lies 5000 ms ahead, an age of -5000, as after a clock that was set back.
  EXPECT_TRUE(isNewFeature("renderGraph"));
}

TEST_F(NewFeatureMarks, SwitchedOffOrSeenMeansNoMark) {
  setNewFeaturesOff(true);
  EXPECT_TRUE(newFeaturesOff());
  EXPECT_FALSE(isNewFeature("networkTest"));
  QWidget w;
  markNew(&w, "networkTest");
  EXPECT_EQ(dotOn(w), nullptr);
  seenFeature("overlay.marks");  // works while switched off
  setNewFeaturesOff(false);
  EXPECT_FALSE(isNewFeature("overlay.marks"));
  EXPECT_TRUE(isNewFeature("networkTest"));  // nothing was recorded while off
  now += marks::kNewForMs - 1;
  EXPECT_TRUE(isNewFeature("networkTest"));
  // A null widget is accepted, and no first sighting is written for an id that was never shown.
  markNew(nullptr, "levels.input");
  EXPECT_FALSE(QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).contains("newFeatures/first/levels.input"));
  // Reporting the same id twice leaves one entry in the stored list.
  seenFeature("overlay.marks");
  EXPECT_EQ(QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).value("newFeatures/seen").toStringList(),
            QStringList{"overlay.marks"});
}

TEST_F(NewFeatureMarks, DotSitsTopRightAndGoesWhenNoticed) {
  QWidget parent;
  auto* w = new QWidget(&parent);
  w->resize(100, 30);
  markNew(w, "levels.output");
  QWidget* dot = dotOn(*w);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->pos(), QPoint(90, 1));
  test::showUnseen(parent);
  ASSERT_TRUE(dot->isVisible());
  // The dot's left edge stands 10 pixels from the widget's right: 100 - 10 = 90. At a width of 9
  // that would be -1, so it is held at 0.
  w->resize(9, 30);
  EXPECT_EQ(dot->pos(), QPoint(0, 1));

  // Leaving before 600 ms keeps the dot; resting 600 ms records it as seen.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &enter);
  QCoreApplication::sendEvent(w, &leave);
  // The condition never holds, so this just runs the event loop for 700 ms, past the 600 ms a rest
  // needs.
  test::waitFor([] { return false; }, 700);
  EXPECT_TRUE(dot->isVisible());
  QCoreApplication::sendEvent(w, &enter);
  EXPECT_TRUE(test::waitFor([dot] { return !dot->isVisible(); }));
  EXPECT_FALSE(isNewFeature("levels.output"));

  // A click hides it at once.
  auto* other = new QWidget(&parent);
  markNew(other, "countdown.presets");
  QWidget* second = dotOn(*other);
  ASSERT_NE(second, nullptr);
  // A child made after its parent was shown stays hidden until it is shown itself; without this
  // the check after the click would pass for the wrong reason.
  other->show();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(other, &press);
  EXPECT_FALSE(second->isVisible());
  EXPECT_FALSE(isNewFeature("countdown.presets"));
}

// On a box with an arrow or step buttons at its right the dot sits inside
// the box's frame, left of them, not on them.
TEST_F(NewFeatureMarks, DotKeepsClearOfABoxsArrows) {
  // Set before the boxes are made and shown, so the arrow positions asked for below are those of
  // the application's own theme.
  qApp->setStyleSheet(theme::styleSheet());
  QWidget parent;
  auto* combo = new QComboBox(&parent);
  combo->addItems({"1", "2"});
  combo->setFixedWidth(110);
  auto* spin = new QSpinBox(&parent);
  spin->setFixedWidth(80);
  spin->move(0, 40);
  markNew(combo, "overlay.marks");
  markNew(spin, "levels.input");
  test::showUnseen(parent);
  QStyleOptionComboBox comboOption;
  comboOption.initFrom(combo);
  comboOption.subControls = QStyle::SC_All;
  const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &comboOption,
                                                     QStyle::SC_ComboBoxArrow, combo);
  QStyleOptionSpinBox spinOption;
  spinOption.initFrom(spin);
  spinOption.subControls = QStyle::SC_All;
  // initFrom copies only what widgets have in common; the frame belongs to the spin box option and
  // shifts where its buttons lie.
  spinOption.frame = true;
  const QRect up =
      spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxUp, spin);
  for (const auto& [box, buttons] : {std::pair<QWidget*, QRect>{combo, arrow}, {spin, up}}) {
    QWidget* dot = dotOn(*box);
    ASSERT_NE(dot, nullptr);
    // An empty rectangle would make the comparison with its left edge meaningless.
    ASSERT_TRUE(buttons.isValid());
    EXPECT_LT(dot->geometry().right(), buttons.left()) << box->metaObject()->className();
    EXPECT_GE(dot->y(), 1);
    EXPECT_TRUE(box->rect().adjusted(1, 1, -1, -1).contains(dot->geometry()));
  }
  qApp->setStyleSheet(QString());
}

}  // namespace brv
