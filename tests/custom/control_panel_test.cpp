/*
 * Exercises the window with a custom input's controls, from its text helpers up to the open
 * window. Mouse and wheel events are sent straight to the knob, and what it emits is recorded. A
 * panel built on a stored input is then followed both ways: moving a widget stores a value, and
 * storing a value moves the widget. The last test opens the window through its public function and
 * expects it to go when its input goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "custom_test_support.h"
#include "sources/custom/ui/control_panel.h"
#include "sources/custom/status_hub.h"

namespace brv {
namespace {

using namespace custom;
using nlohmann::json;

TEST(CustomControlPanel, StatusLineAndValueDecimals) {
  Status s;
  EXPECT_EQ(statusText(s), "Stopped");
  s.state = "starting";
  EXPECT_EQ(statusText(s), "Starting…");
  s.state = "error";
  // Of a whole traceback just the last line with text is shown; the blank lines at the end are
  // passed over.
  s.error = "Traceback\n  line 3\nValueError: x\n\n";
  EXPECT_EQ(statusText(s), "Error: ValueError: x");
  // A fresh status, so the error text does not carry over into the running case.
  s = Status{};
  s.state = "running";
  s.width = 960, s.height = 540, s.fps = 29.97, s.ms = 3.21, s.audio = true, s.python = "3.11.2, numpy 1.24.2";
  EXPECT_EQ(statusText(s), "Running — 960×540, 30.0 fps, script 3.2 ms per frame, with sound — Python 3.11.2, numpy 1.24.2");
  // The step and the width of the range both count. Without a step, a range up to 1 shows two
  // decimals, up to 10 one and up to 500 none. A step of 0.001 raises that to three, and 0.00001
  // stops at four. A step of 0.25 on a range up to 10 still shows one.
  const std::pair<json, int> cases[] = {
      {{{"type", "knob"}, {"max", 10}}, 1},      {{{"type", "knob"}, {"max", 10}, {"step", 0.25}}, 1},
      {{{"type", "knob"}, {"step", 0.001}}, 3},   {{{"type", "knob"}, {"step", 0.00001}}, 4},
      {{{"type", "knob"}, {"max", 500}}, 0},      {{{"type", "knob"}}, 2},
      {{{"type", "knob"}, {"step", 5}}, 0}};
  for (const auto& [control, decimals] : cases) {
    json named = control;
    named["name"] = "k";
    EXPECT_EQ(valueDecimals(controlFromJson(named, false)), decimals) << control.dump();
  }
}

TEST(CustomControlPanel, KnobDragsWheelsAndDoubleClicks) {
  KnobW knob;
  std::vector<double> sent;
  QObject::connect(&knob, &KnobW::moved, [&](double n) { sent.push_back(n); });
  // Plays a full drag from a given position and returns where it ends. Screen coordinates grow
  // downwards, so moving up subtracts. The release ends the drag, so the next call starts from its
  // own position.
  const auto drag = [&](double from, int up, Qt::KeyboardModifiers mods) {
    knob.position = from;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(29, 29), QPointF(29, 500), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(&knob, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(29, 29 - up), QPointF(29, 500 - up), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(&knob, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(29, 29), QPointF(29, 500), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(&knob, &release);
    return knob.position;
  };
  EXPECT_DOUBLE_EQ(drag(0.5, 80, Qt::NoModifier), 1.0);
  // 80 pixels already went from the middle to the end, so 100 must stop at 1.0. With Shift the
  // same 80 pixels move it by just 0.1.
  EXPECT_DOUBLE_EQ(drag(0.5, 100, Qt::NoModifier), 1.0);
  EXPECT_NEAR(drag(0.5, 80, Qt::ShiftModifier), 0.6, 1e-9);
  knob.position = 0.5;
  // An angle of -120 is one wheel notch towards the user and takes 0.02 off the position.
  QWheelEvent wheel(QPointF(29, 29), QPointF(29, 29), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&knob, &wheel);
  EXPECT_NEAR(knob.position, 0.48, 1e-9);
  knob.defaultPosition = 0.25;
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(29, 29), QPointF(29, 29), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&knob, &twice);
  // The double click puts the default back and reports it like any other move, so the reset gets
  // stored too.
  EXPECT_EQ(sent.back(), 0.25);
}

TEST(CustomControlPanel, BuildsGroupsSendsChangesAndFollowsStoredValues) {
  test::freshProduction();
  test::customInput({{"controls", json::array({{{"name", "a"}, {"type", "slider"}},
                                               {{"name", "b"}, {"type", "knob"}, {"group", "EQ"}},
                                               {{"name", "c"}, {"type", "text"}},
                                               {{"name", "d"}, {"type", "toggle"}, {"group", "Mix"}}})}});
  ControlPanel panel("cu");
  panel.refresh();
  QStringList titles;
  for (QLabel* l : panel.findChildren<QLabel*>("grp")) titles << l->text();
  // Titles are shown in capitals, and the two controls without a group add none.
  EXPECT_EQ(titles, (QStringList{"EQ", "MIX"}));
  QSlider* slider = panel.findChild<QSlider*>();
  ASSERT_NE(slider, nullptr);
  // The widget counts in whole numbers up to 1000 for a range of 0 to 1, so 250 stores 0.25 and
  // the stored 0.75 shows as 750.
  slider->setValue(250);
  EXPECT_EQ(paramsOf("cu")["values"]["a"], 0.25);
  setValue("cu", "a", 0.75);
  // The panel picks up a value stored elsewhere through the event loop, so it has not moved before
  // this.
  test::processPending();
  EXPECT_EQ(slider->value(), 750);
  // No controls: only the hint.
  test::customInput({}, "cu2");
  ControlPanel empty("cu2");
  empty.refresh();
  bool hint = false;
  for (QLabel* l : empty.findChildren<QLabel*>("cap")) hint |= l->text().startsWith("This script has no controls.");
  EXPECT_TRUE(hint);
}

TEST(CustomControlPanel, OneWindowPerInputThatClosesWithTheInput) {
  test::freshProduction();
  test::customInput({});
  const auto panels = [] {
    // Counts visible windows by title, as a closed one can stay in the list until it is deleted.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().startsWith("Custom Controls")) ++n;
    return n;
  };
  openControlPanel("cu");
  // The second call for the same input must find the window of the first and not add one.
  openControlPanel("cu");
  EXPECT_EQ(panels(), 1);
  // 470 wide, however few its controls: read once the pending events (an
  // earlier test's window deleted among them) are done, not in their midst.
  test::processPending();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().startsWith("Custom Controls")) {
      EXPECT_EQ(w->width(), 470);
    }
  // Nothing tells the window directly. It has to notice the missing input by itself, hence the
  // wait.
  Store::get().production.inputs.clear();
  EXPECT_TRUE(test::waitFor([&] { return panels() == 0; }));
}

}  // namespace
}  // namespace brv
