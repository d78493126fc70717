// The Position page on a real store: its target, the numbers, the layer
// panel, copy and paste, and the drag box with its guide lines.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>

#include "input_settings_support.h"
#include "picture_tabs_support.h"
#include "state/input_state.h"
#include "ui/inputsettings/picture_geometry.h"
#include "ui/inputsettings/position_box.h"

namespace brv::test {
namespace {

using PositionPage = InputSettingsFixture;

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, mods);
  QApplication::sendEvent(w, &event);
}

TEST_F(PositionPage, TargetsLayersCopiesAndPastes) {
  InputSettingsWindow* w = open("a", "Position");
  QWidget* page = w->pages()->currentWidget();
  auto* target = page->findChild<QComboBox*>("positionTarget");
  ASSERT_NE(target, nullptr);
  // Nothing copied yet: the copy lives as long as the process, so a run
  // again in the same process finds the last run's.
  static bool copiedBefore = false;
  if (!copiedBefore) {
    EXPECT_FALSE(pushButton(page, "Paste")->isEnabled());
  }
  copiedBefore = true;
  EXPECT_FALSE(page->findChild<QCheckBox*>()->isVisibleTo(page));  // no layer panel

  store.updateInput("a", [](InputState& s) {
    s.positionMain.zoom = 0.5;
    s.positionMain.panX = 0.25;
    s.layers[1].input = "b";
    s.layers[1].cropping = true;
    s.layers[1].border.thickness = 5;
  }, true);
  settle();
  pushButton(page, "Copy")->click();
  settle();
  EXPECT_EQ(QApplication::clipboard()->text(),
            R"({"cropX1":0.0,"cropX2":1.0,"cropY1":0.0,"cropY2":1.0,"panX":0.25,"panY":0.0,)"
            R"("rotate":0.0,"rotateX":0.0,"rotateY":0.0,"zoom":0.5,"zoomX":1.0,"zoomY":1.0})");

  w->selectPosition(2);
  settle();
  EXPECT_EQ(target->currentIndex(), 2);
  QLabel* caption = nullptr;
  for (QLabel* l : page->findChildren<QLabel*>())
    if (l->text().startsWith("Layer 2")) caption = l;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Layer 2: 2 Input b");
  ASSERT_TRUE(pushButton(page, "Paste")->isEnabled());
  pushButton(page, "Paste")->click();
  settle();
  const LayerState& layer = store.input("a")->layers[1];
  EXPECT_EQ(layer.position, store.input("a")->positionMain);
  EXPECT_TRUE(layer.cropping);
  EXPECT_EQ(layer.border.thickness, 5);

  // Rotation axis and 90: 270 -> 360 on X; Reset All keeps border and crop switch.
  pushButton(page, "Z")->click();
  settle();
  sliderLabelled(page, "Rotate")->field()->setValue(270);
  settle();
  EXPECT_EQ(store.input("a")->layers[1].position.rotateX, 270);
  EXPECT_EQ(store.input("a")->layers[1].position.rotate, 0);
  pushButton(page, "90")->click();
  settle();
  EXPECT_EQ(store.input("a")->layers[1].position.rotateX, 360);
  pushButton(page, "Reset All")->click();
  settle();
  EXPECT_EQ(store.input("a")->layers[1].position, Position());
  EXPECT_TRUE(store.input("a")->layers[1].cropping);

  // Border off, on (at least 2), reset.
  auto* border = page->findChildren<QCheckBox*>()[1];
  ASSERT_EQ(border->text(), "Border");
  border->click();
  settle();
  EXPECT_EQ(store.input("a")->layers[1].border.thickness, 0);
  border->click();
  settle();
  EXPECT_EQ(store.input("a")->layers[1].border.thickness, 2);

  // Main again: no panel; crop edges never cross (input 1920 wide).
  Q_EMIT target->activated(0);
  settle();
  EXPECT_FALSE(border->isVisibleTo(page));
  sliderLabelled(page, "Crop X2")->field()->setValue(1000);
  settle();
  sliderLabelled(page, "Crop X1")->field()->setValue(1500);
  settle();
  EXPECT_NEAR(store.input("a")->positionMain.cropX1, 1000.0 / 1920 - 0.001, 1e-12);
}

TEST_F(PositionPage, TheBoxSnapsUnlessCtrlAndPublishesGuidesWhileDragging) {
  InputSettingsWindow* w = open("a", "Position");
  QWidget* page = w->pages()->currentWidget();
  auto* box = page->findChild<PositionBox*>("positionBox");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->width(), 224);
  store.updateInput("a", [](InputState& s) {
    s.width = 1920;
    s.height = 1080;
    s.positionMain.zoom = 0.5;
  }, true);
  settle();
  // Left edge (at 56 px) dragged to 3 px from the frame's left edge.
  const QPointF from(112, 63), to(112 - 53, 63);
  for (const auto& [mods, expected] :
       {std::pair{Qt::KeyboardModifiers(), -0.5}, std::pair{Qt::KeyboardModifiers(Qt::ControlModifier), -0.473}}) {
    store.updateInput("a", [](InputState& s) { s.positionMain.panX = 0; }, true);
    settle();
    mouse(box, QEvent::MouseButtonPress, from);
    EXPECT_EQ(positionGuideState().inputKey, "a");
    mouse(box, QEvent::MouseMove, to, mods);
    settle();
    EXPECT_DOUBLE_EQ(store.input("a")->positionMain.panX, expected);
    if (expected == -0.5) {
      EXPECT_EQ(positionGuideState().xs, (std::vector<double>{0, 0.5}));
    }
    mouse(box, QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(positionGuideState().inputKey.empty());
    EXPECT_TRUE(positionGuideState().xs.empty());
  }
}

}  // namespace
}  // namespace brv::test
