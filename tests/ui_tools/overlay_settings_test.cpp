/*
 * Drives the picture-in-picture box and the overlay settings window with synthetic mouse events
 * and button clicks. The window tests fill the production's overlay list, open the window through
 * DialogRegistry, edit one channel, click OK and compare the list in the Store. They change global
 * state, so both reset the production at the start and at the end.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/defaults.h"
#include "test_support.h"
#include "ui/tools/overlay_settings.h"
#include "ui/tools/pip_box.h"
#include "ui/tools/tools_module.h"

using namespace brv;

namespace {

void drag(QWidget* w, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sends a press and one move but no release; the next drag begins with a new press, which sets a
  // new starting point.
  QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, modifiers);
  QApplication::sendEvent(w, &press);
  QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(w, &move);
}

QPushButton* buttonNamed(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST(PipBox, DragsMoveAndShiftResizes) {
  PipBox box;
  box.position = defaultOverlaySettings(0).pip;
  box.position.zoom = 0.5;
  box.position.panX = 0.5;
  box.position.panY = -0.5;
  Position told;
  box.onChanged = [&](const Position& p) { told = p; };
  // One unit of pan is 144 px across and 81 px down: 72 px adds 0.5 to 0.5, and 81 px downwards
  // takes 1 from -0.5.
  drag(&box, {100, 100}, {172, 181});  // 72 right, 81 down
  EXPECT_DOUBLE_EQ(told.panX, 1.0);
  EXPECT_DOUBLE_EQ(told.panY, -1.5);
  // Each step starts from the press: Shift now resizes, the pan goes back.
  drag(&box, {100, 100}, {0, 100}, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(box.position.panX, 1.0);
  box.position = told;
  drag(&box, {100, 100}, {-100, 100}, Qt::ShiftModifier);  // past half the width: 4 px
  // The width stops at 4 px and does not turn negative; 4 of 288 px, two pan units, is 0.0139,
  // rounded to 0.014.
  EXPECT_DOUBLE_EQ(box.position.zoom, 0.014);
  EXPECT_DOUBLE_EQ(box.position.panX, 1.0);
  // Events are sent straight to the widget, but QWidget drops mouse events while it is disabled,
  // so the position must not change.
  box.setEnabled(false);
  const Position before = box.position;
  drag(&box, {10, 10}, {50, 50});
  EXPECT_EQ(box.position, before);
}

TEST(OverlaySettings, WorksOnACopyAndWritesOnlyEditedChannels) {
  test::resetProduction();
  // Shorter than the window's 16 channels on purpose: OK must fill up the list with defaults,
  // which the size and channel 12 show below.
  Store::get().production.overlaySettings.resize(10);
  for (int i = 0; i < 10; ++i) Store::get().production.overlaySettings[size_t(i)] = defaultOverlaySettings(i);
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  tools::init(context);
  DialogRegistry::open("overlay:3");
  QWidget* w = overlaySettingsWindow();
  ASSERT_NE(w, nullptr);
  auto* number = w->findChild<QComboBox*>("overlayNumber");
  EXPECT_EQ(number->currentIndex(), 3);
  DialogRegistry::open("overlay:9");  // raises; keeps its channel
  EXPECT_EQ(number->currentIndex(), 3);

  // PictureInPicture on channel 4: the location box moves it.
  auto* type = number->parentWidget()->parentWidget()->findChildren<QComboBox*>().at(1);
  type->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
  // signal is sent by hand.
  Q_EMIT type->activated(1);
  auto* box = w->findChild<PipBox*>("pipBox");
  ASSERT_TRUE(box->isEnabled());
  drag(box, {200, 120}, {56, 40});
  // The bullet marks a channel as edited; OK writes just the marked ones.
  EXPECT_TRUE(number->itemText(3).endsWith(QString::fromUtf8("  •")));
  // Meanwhile another part of the program changes channel 1.
  Store::get().production.overlaySettings[0].alpha = 100;
  buttonNamed(w, "OK")->click();
  test::processPending();
  const auto& list = Store::get().production.overlaySettings;
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list[3].type, "PictureInPicture");
  EXPECT_DOUBLE_EQ(list[3].pip.panX, -0.5);
  // The drag went 144 px left and 80 px up, which is -1 and 80/81 = 0.988. From a start of 0.5 and
  // -0.5 that gives -0.5 and 0.488, rounded to three decimals.
  EXPECT_DOUBLE_EQ(list[3].pip.panY, 0.488);
  EXPECT_EQ(list[0].alpha, 100);  // not overwritten by the window's copy
  EXPECT_EQ(list[12], defaultOverlaySettings(12));
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(overlaySettingsWindow(), nullptr);
  test::resetProduction();
}

// A stinger's inputs no input has and an "Also Play" the list leaves out
// (the stinger itself) show as stored; OK after another edit keeps them.
TEST(OverlaySettings, StoredChoicesTheListsLackShowAsStored) {
  test::resetProduction();
  auto& list = Store::get().production.overlaySettings;
  list.resize(16);
  for (int i = 0; i < 16; ++i) list[size_t(i)] = defaultOverlaySettings(i);
  list[8].stingerInput = "gone";
  list[8].stingerMatte = "matte-gone";
  list[8].stingerAlso = 1;  // Stinger 1 is channel 8 itself
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  tools::init(context);
  DialogRegistry::open("overlay:8");
  QWidget* w = overlaySettingsWindow();
  ASSERT_NE(w, nullptr);
  QStringList shown;
  // Gathers the texts of every combo box, so the check does not depend on where the three stand.
  for (QComboBox* c : w->findChildren<QComboBox*>()) shown << c->currentText();
  for (const char* text : {"gone (no such input)", "matte-gone (no such input)", "Stinger 1"})
    EXPECT_TRUE(shown.contains(text)) << text << " in " << shown.join(" | ").toStdString();
  QSpinBox* alpha = nullptr;
  // Takes the first spin box with a maximum of 255; another such box placed before it would be
  // edited instead.
  for (QSpinBox* s : w->findChildren<QSpinBox*>())
    if (s->maximum() == 255 && !alpha) alpha = s;
  ASSERT_NE(alpha, nullptr);
  // Marks the channel as edited. Without an edit OK would not write it, and the stored values
  // would survive without being tested.
  alpha->setValue(100);
  buttonNamed(w, "OK")->click();
  test::processPending();
  const OverlaySettings& s = Store::get().production.overlaySettings[8];
  EXPECT_EQ(s.stingerInput, "gone");
  EXPECT_EQ(s.stingerMatte, "matte-gone");
  EXPECT_EQ(s.stingerAlso, 1);
  EXPECT_EQ(s.alpha, 100);  // the edit was written with them
  test::resetProduction();
}
