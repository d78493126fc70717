// The Layer Designer: its geometry, the canvas under the mouse and keys,
// and the window's toolbar, undo and locks.
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>

#include "app/module_ext.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "inputselect_support.h"
#include "state/production_state.h"
#include "ui/inputselect/layer_canvas.h"
#include "ui/inputselect/layer_designer.h"
#include "ui/inputselect/layer_geometry.h"

namespace brv::test {
namespace {

using namespace brv::layers;

// The output the geometry is measured in. A pan of 1 is half of it, 960 px across or 540 px up, so
// one output pixel across is a pan of 2 / 1920.
const QSizeF kFrame(1920, 1080);

// Apart from the input's name, everything keeps its default. Such a layer fills the frame exactly,
// which the first expectQuad call below pins.
LayerState shownLayer() {
  LayerState l;
  l.input = "layerInput";
  return l;
}

// Corners are compared by index: top-left, top-right, bottom-right, bottom-left of the unturned
// layer. A turned layer keeps that numbering, so a wrong direction of rotation fails even where
// the outline is the same.
void expectQuad(const LayerState& l, std::array<QPointF, 4> want) {
  const auto q = layerQuad(l, kFrame);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].x(), want[i].x(), 1e-6) << i;
    EXPECT_NEAR(q[i].y(), want[i].y(), 1e-6) << i;
  }
}

TEST(LayerGeometry, QuadsFitsAndSnapsAsDrawn) {
  LayerState l = shownLayer();
  expectQuad(l, {QPointF(0, 0), QPointF(1920, 0), QPointF(1920, 1080), QPointF(0, 1080)});
  l.position.panX = 1.0;
  expectQuad(l, {QPointF(960, 0), QPointF(2880, 0), QPointF(2880, 1080), QPointF(960, 1080)});
  l.position.panX = 0;
  // Pan up is positive while y grows downwards: a pan of 1 takes the top edge from 0 to -540.
  l.position.panY = 1.0;
  expectQuad(l, {QPointF(0, -540), QPointF(1920, -540), QPointF(1920, 540), QPointF(0, 540)});
  l.position.panY = 0;
  // The turn is clockwise about the frame's centre, in pixels. The top-left corner lies (-960,
  // -540) from (960, 540); a quarter turn makes that (540, -960), which is the point (1500, -420).
  l.position.rotate = 90;
  expectQuad(l, {QPointF(1500, -420), QPointF(1500, 1500), QPointF(420, 1500), QPointF(420, -420)});
  l.position.rotate = 0;
  // Cropping cuts the quad and does not stretch the rest: 0.25 and 0.75 of 1920 are the edges 480
  // and 1440.
  l.cropping = true;
  l.position.cropX1 = 0.25;
  l.position.cropX2 = 0.75;
  EXPECT_NEAR(boundingBox(layerQuad(l, kFrame)).left(), 480, 1e-6);
  EXPECT_NEAR(boundingBox(layerQuad(l, kFrame)).right(), 1440, 1e-6);

  // The rectangle is half the frame each way, so both zooms are 0.5. Its centre (480, 270) lies
  // 480 px left of and 270 px above the frame's, hence pans of -480 / 960 and +270 / 540. Without
  // the uniform flag the size goes to zoomX and zoomY; with it, to zoom alone.
  LayerState fit = shownLayer();
  fitLayerToRect(fit, QRectF(0, 0, 960, 540), kFrame, false);
  EXPECT_NEAR(fit.position.zoomX, 0.5, 1e-9);
  EXPECT_NEAR(fit.position.zoomY, 0.5, 1e-9);
  EXPECT_NEAR(fit.position.panX, -0.5, 1e-9);
  EXPECT_NEAR(fit.position.panY, 0.5, 1e-9);
  LayerState uniform = shownLayer();
  fitLayerToRect(uniform, QRectF(0, 0, 960, 540), kFrame, true);
  EXPECT_NEAR(uniform.position.zoom, 0.5, 1e-9);
  EXPECT_EQ(uniform.position.zoomX, 1.0);
  EXPECT_NEAR(uniform.position.panX, -0.5, 1e-9);
  // One pixel would need a zoom of about 0.0005 across or 0.0009 down. The fit stops at 0.005, so
  // a layer never shrinks to nothing here.
  LayerState tiny = shownLayer();
  fitLayerToRect(tiny, QRectF(0, 0, 1, 1), kFrame, true);
  EXPECT_NEAR(tiny.position.zoom, 0.005, 1e-12);

  // A lone number replaces the width and keeps the height of 1080; text without a number gives the
  // whole default size.
  EXPECT_EQ(parseOutputSize("1280"), QSizeF(1280, 1080));
  EXPECT_EQ(parseOutputSize("big"), QSizeF(1920, 1080));
  // The picture keeps 16:9 and is centred. A 1280 px width needs 720 of the 1000 px height,
  // leaving 140 above and below; a 360 px height needs 640 of 1000 across, leaving 180 at each
  // side.
  EXPECT_EQ(pictureRect(1280, 1000), QRectF(0, 140, 1280, 720));
  EXPECT_EQ(pictureRect(1000, 360), QRectF(180, 0, 640, 360));

  std::vector<double> guides;
  const std::vector<LayerState> none;
  // An edge at 957 is 3 px short of the frame's centre line at 960, so it is pulled there and the
  // line is reported as a guide. At 947 the gap of 13 px is too wide: no offset and no guide.
  EXPECT_NEAR(snapOffset({957}, true, none, {}, QSizeF(1280, 720), kFrame, guides), 3, 1e-9);
  EXPECT_EQ(guides, std::vector<double>({960}));
  guides.clear();
  EXPECT_EQ(snapOffset({947}, true, none, {}, QSizeF(1280, 720), kFrame, guides), 0);
  EXPECT_TRUE(guides.empty());

  // A zero zoom gives a point inside the picture, never NaN.
  LayerState flat = shownLayer();
  flat.position.zoom = 0;
  const QPointF p = sourcePoint(flat, QPointF(100, 100), kFrame);
  EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// Gives each test one input with two half-size layers that overlap. In output pixels, layer 0
// covers (0,0)-(960,540) and layer 1 covers (480,270)-(1440,810); a canvas of 1280x720 shows both
// at two thirds of that.
class LayerCanvasTest : public InputSelectTest {
 protected:
  void SetUp() override {
    // The base must run first: it replaces the store's production, and an input added before it
    // would be lost.
    InputSelectTest::SetUp();
    InputState* in = Engine::get().inputList().add("Colour", InputSource(), "Base");
    key = in->key;
    LayerState a = shownLayer();
    fitLayerToRect(a, QRectF(0, 0, 960, 540), kFrame, true);
    LayerState b = shownLayer();
    fitLayerToRect(b, QRectF(480, 270, 960, 540), kFrame, true);
    // A later entry lies above an earlier one, so layer 1 is the upper one where they overlap.
    in->layers = {a, b};
  }
  // Looks the input up anew on each call, so edits and undo steps are seen. The input must still
  // exist, as the result of the lookup is dereferenced unchecked.
  const std::vector<LayerState>& layers() { return store.input(key)->layers; }
  std::string key;
};

TEST_F(LayerCanvasTest, ClicksSelectTheUpperLayerAndDragsMoveIt) {
  Canvas canvas(key);
  canvas.resize(1280, 720);  // two thirds of the output
  int commits = 0;
  canvas.onCommit = [&] { ++commits; };
  // With snapping on, an edge near a guide could shift the layer by more or less than the mouse
  // moved, and the exact distance below would not hold.
  canvas.snap = false;
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(500, 300));  // both layers: the upper wins
  EXPECT_EQ(canvas.selection, std::set<int>({1}));
  EXPECT_EQ(commits, 1);  // a press and release still records a step
  const double before = layers()[1].position.panX;
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(500, 300));
  // Built by hand so that it reads as a drag: no button changed with this event, but the left one
  // is held.
  QMouseEvent move(QEvent::MouseMove, QPointF(540, 300), QPointF(540, 300), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&canvas, &move);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(540, 300));
  EXPECT_NEAR(layers()[1].position.panX - before, 2 * 60.0 / 1920, 1e-9);  // 40 widget px = 60 output px
  // Empty canvas clears; Ctrl-click toggles.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(1270, 20));
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(canvas.selection, std::set<int>({0}));
  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
  EXPECT_TRUE(canvas.selection.empty());
}

TEST_F(LayerCanvasTest, PaintDrawsEveryRowOfTheOutlinesAndTheLabels) {
  Canvas canvas(key);
  canvas.resize(1280, 720);  // layer 0 at (0,0)-(640,360), layer 1 at (320,180)-(960,540)
  canvas.selection = {1};
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before any pixel of the image is read.
    QPainter painter(&image);
    canvas.paint(painter);
  }
  // The selected layer's outline may fall a pixel or two to either side of the computed edge, so
  // five neighbours are searched.
  const auto yellowNear = [&](int x, int y) {
    for (int dx = -2; dx <= 2; ++dx) {
      const QColor c = image.pixelColor(x + dx, y);
      if (c.red() > 200 && c.green() > 180 && c.blue() < 80 && c.alpha() > 200) return true;
    }
    return false;
  };
  // Searches to the right only, because it is used at x = 0 and there is no pixel to the left of
  // that.
  const auto blueNear = [&](int x, int y) {
    for (int dx = 0; dx <= 2; ++dx) {
      const QColor c = image.pixelColor(x + dx, y);
      if (c.blue() > 150 && c.red() < 80 && c.alpha() > 100) return true;
    }
    return false;
  };
  // Rows in several bands of the painting, both edges of each layer.
  for (int y : {190, 250, 330, 420, 530}) {
    EXPECT_TRUE(yellowNear(320, y)) << y;
    EXPECT_TRUE(yellowNear(959, y)) << y;
  }
  for (int y : {10, 70, 140, 200, 350}) EXPECT_TRUE(blueNear(0, y)) << y;
  EXPECT_GT(image.pixelColor(700, 400).alpha(), 0);          // the selection's tint
  EXPECT_EQ(image.pixelColor(700, 100).alpha(), 0);          // outside every layer
  const QColor label = image.pixelColor(326, 199);           // layer 2's number box
  EXPECT_TRUE(label.red() > 200 && label.green() > 180);
}

TEST_F(LayerCanvasTest, CornerResizeKeepsTheAspectAndCropStaysInside) {
  Canvas canvas(key);
  canvas.resize(1280, 720);
  canvas.snap = false;
  canvas.selection = {0};
  // Layer 0 covers widget (0,0)-(640,360); drag its bottom-right corner.
  QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(638, 358));
  // The press lands 2 px inside the corner at (640, 360) and is still taken as a grab of the
  // corner, not as a move of the layer.
  EXPECT_EQ(canvas.dragMode, 2);
  // The target, (477, 450) in output pixels, is far from 16:9, so the aspect survives only if the
  // resize enforces it. The opposite corner is the anchor, hence the left edge at 0.
  QMouseEvent move(QEvent::MouseMove, QPointF(318, 300), QPointF(318, 300), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&canvas, &move);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(318, 300));
  const QRectF box = boundingBox(layerQuad(layers()[0], kFrame));
  EXPECT_NEAR(box.width() / box.height(), 16.0 / 9.0, 1e-6);
  EXPECT_NEAR(box.left(), 0, 1e-6);
  EXPECT_EQ(layers()[0].position.zoomX, 1.0);  // uniform resize writes zoom

  canvas.mode = "Crop";
  const QRectF wbox(0, 0, box.width() * 2 / 3, box.height() * 2 / 3);
  QTest::mousePress(&canvas, Qt::LeftButton, {}, wbox.topLeft().toPoint() + QPoint(1, 1));
  EXPECT_EQ(canvas.dragMode, 3);
  // Drags the top-left crop corner far beyond the opposite one. The crop must keep at least a
  // hundredth of the picture each way instead of turning inside out; the 1e-9 allows for rounding
  // in the subtraction.
  QMouseEvent far(QEvent::MouseMove, QPointF(2000, 2000), QPointF(2000, 2000), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&canvas, &far);
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(2000, 2000));
  const Position& p = layers()[0].position;
  EXPECT_TRUE(layers()[0].cropping);
  EXPECT_GE(p.cropX2 - p.cropX1, 0.01 - 1e-9);
  EXPECT_GE(p.cropY2 - p.cropY1, 0.01 - 1e-9);
  EXPECT_LE(p.cropX1, 1.0);
  EXPECT_GE(p.cropX1, 0.0);
}

TEST_F(LayerCanvasTest, ArrowKeysNudgeUnlockedLayers) {
  Canvas canvas(key);
  canvas.resize(1280, 720);
  canvas.selection = {0, 1};
  canvas.locked = {1};
  const double a = layers()[0].position.panX, b = layers()[1].position.panX;
  QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
  // With Shift an arrow press moves 10 output pixels: 10 / 960 = 20 / 1920. Layer 1 is selected
  // too, but its lock keeps its pan exactly as it was.
  EXPECT_NEAR(layers()[0].position.panX - a, 20.0 / 1920, 1e-12);
  EXPECT_EQ(layers()[1].position.panX, b);
}

class LayerDesignerTest : public LayerCanvasTest {
 protected:
  void SetUp() override {
    LayerCanvasTest::SetUp();
    // A bare widget stands in for the picture, so the window opens without the engine's view. The
    // parent owns it.
    designerPictureView() = [](Engine&, const std::string&, QWidget* parent) {
      return new QWidget(parent);
    };
  }
  void TearDown() override {
    // Windows go first and their queued deletions are run, so no designer outlives the state the
    // base clears.
    closeDesigners();
    flushDeletes();
    LayerCanvasTest::TearDown();
  }
  // Needs an open designer for the input, as the window is used without a check.
  QSpinBox* box(const char* name) { return designerWindow(key)->findChild<QSpinBox*>(name); }
  QPushButton* button(const QString& text) {
    for (auto* b : designerWindow(key)->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
};

TEST_F(LayerDesignerTest, TypedWidthUndoRotateAndLocks) {
  // Locks are kept as an object from input key to layer indexes. An array in that place must
  // neither stop the window from opening nor block the Lock button, which later writes a proper
  // object.
  setPresetExt("layerLocks", nlohmann::json::array({1, 2}), false);  // not an object
  openDesigner(Engine::get(), key);
  QWidget* window = designerWindow(key);
  ASSERT_NE(window, nullptr);
  openDesigner(Engine::get(), key);
  EXPECT_EQ(designerWindow(key), window);  // one designer per input
  EXPECT_EQ(window->windowTitle(), "Layer Designer - Base");

  const LayerState before = layers()[0];  // the first shown layer is selected
  box("layerW")->setValue(400);
  processPending();  // the store's notice refreshes the toolbar
  // The drawn width is the product of both zooms, so the check holds whichever of the two the box
  // changes.
  EXPECT_NEAR(layers()[0].position.zoom * layers()[0].position.zoomX, 400.0 / 1920, 1e-9);
  button("Undo")->click();
  EXPECT_EQ(layers()[0], before);
  button("Redo")->click();
  EXPECT_NEAR(layers()[0].position.zoom * layers()[0].position.zoomX, 400.0 / 1920, 1e-9);

  processPending();
  // Written straight to the store, behind the designer's back: the button has to start from the
  // current value, -45 + 90 = 45, not from one it remembered.
  store.input(key)->layers[0].position.rotate = -45;
  button("Rotate 90")->click();
  EXPECT_EQ(layers()[0].position.rotate, 45);

  button("Lock")->click();
  EXPECT_EQ(presetExt("layerLocks"), nlohmann::json({{key, {0}}}));
  button("Lock")->click();
  // Unlocking the last layer leaves an empty list under the key; the key itself stays.
  EXPECT_EQ(presetExt("layerLocks"), nlohmann::json({{key, nlohmann::json::array()}}));

  // Removing the input closes its designer.
  Engine::get().inputList().remove(key);
  // Two steps are needed: the first delivers the store's notice, which makes the designer close,
  // and the second runs the deferred deletion.
  processPending();
  flushDeletes();
  EXPECT_EQ(designerWindow(key), nullptr);
}

TEST_F(LayerDesignerTest, TheWindowIdPicksTheInputWithLayers) {
  InputState* plain = Engine::get().inputList().add("Colour", InputSource(), "Plain");
  const std::string plainKey = plain->key;
  store.production.preview = plainKey;
  openDesignerForPreview(Engine::get());  // the preview has no layer: the first input with one
  EXPECT_NE(designerWindow(key), nullptr);
  EXPECT_EQ(designerWindow(plainKey), nullptr);
  store.input(key)->layers.clear();
  openDesignerForPreview(Engine::get());  // nobody has one: the preview
  EXPECT_NE(designerWindow(plainKey), nullptr);
}

TEST_F(LayerDesignerTest, OddLockEntriesDoNotKeepTheWindowShut) {
  setPresetExt("layerLocks", nlohmann::json{{key, {1, true, 2.7, "x", nullptr}}}, false);
  // Numbers and booleans become whole indexes, true as 1 and 2.7 as 2, while the text and the null
  // are dropped. Duplicates stay.
  EXPECT_EQ(readLayerLocks(key), (std::vector<int>{1, 1, 2}));
  openDesigner(Engine::get(), key);
  EXPECT_NE(designerWindow(key), nullptr);
}

}  // namespace
}  // namespace brv::test
