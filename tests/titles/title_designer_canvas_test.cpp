// The Title Designer's canvas on its own: the page's scale, picking turned
// and hidden layers, moves that snap to the page (8 screen pixels) unless
// Alt is held, the resize handle with its minimum size, the intro preview,
// and image layers and pasted files that must never block (/dev/zero).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "engine/engine_clock.h"
#include "title_designer_support.h"
#include "titles/designer/pasted_images.h"
#include "titles/title_clock.h"
#include "titles/title_json.h"

namespace brv::titledesign {
namespace {

// A canvas at exactly 50 % zoom of a 1920 x 1080 page, patches recorded.
struct CanvasAtHalf {
  CanvasAtHalf() : canvas(nullptr) {
    doc = json{{"width", 1920}, {"height", 1080},
               {"layers", json::array({json{{"name", "Box"}, {"type", "rect"}, {"x", 100}, {"y", 100},
                                            {"w", 200}, {"h", 100}, {"fill", "#FF0000"}}})}};
    canvas.doc = &doc;
    canvas.selected = &selected;
    canvas.resize(984, 564);
    canvas.onChange = [this](int i, const json& p) {
      EXPECT_EQ(i, selected);
      patch = p;
    };
    canvas.onSelect = [this](int i) { selected = i; };
  }
  QPoint widget(double x, double y) { return (canvas.pageRect().topLeft() + QPointF(x, y) * canvas.scale()).toPoint(); }
  json drag(QPoint from, QPoint by, Qt::KeyboardModifiers mods = {}) {
    patch = json();
    QTest::mousePress(&canvas, Qt::LeftButton, mods, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), canvas.mapToGlobal(QPointF(from + by)), Qt::NoButton,
                     Qt::LeftButton, mods);
    QApplication::sendEvent(&canvas, &move);
    QTest::mouseRelease(&canvas, Qt::LeftButton, mods, from + by);
    return patch;
  }
  json doc;
  int selected = 0;
  json patch;
  DesignCanvas canvas;
};

TEST(DesignCanvasTest, MovesSnapToThePageUnlessAltIsHeld) {
  CanvasAtHalf c;
  ASSERT_DOUBLE_EQ(c.canvas.scale(), 0.5);  // threshold 16 page units
  const QPoint grab = c.widget(150, 150);
  const struct {
    QPoint by;
    Qt::KeyboardModifiers mods;
    double x, y;
  } cases[] = {
      {{-45, 0}, {}, 0, 100},                     // x 10 -> the left edge
      {{375, 0}, {}, 860, 100},                   // x 850 -> centred (960 - 100)
      {{375, 0}, Qt::AltModifier, 850, 100},      // no snap
      {{805, 0}, {}, 1720, 100},                  // x 1710 -> the right edge
      {{100, 30}, Qt::ShiftModifier, 300, 100},   // one axis: the larger distance
      {{10, 30}, Qt::ShiftModifier, 100, 160},
      {{-40, 165}, Qt::AltModifier, 20, 430},     // y 430 stays; the centre is 490
      {{-40, 180}, {}, 20, 460},                  // y 460: 30 from 490, no snap
      {{-40, 190}, {}, 20, 490},                  // y 480 -> centred
  };
  for (const auto& k : cases) {
    const json patch = c.drag(grab, k.by, k.mods);
    EXPECT_EQ(patch, (json{{"x", k.x}, {"y", k.y}})) << k.by.x() << "," << k.by.y();
  }
  EXPECT_EQ(c.doc["layers"][0]["x"], 100);  // the canvas itself never edits
}

TEST(DesignCanvasTest, ResizeHandleKeepsAMinimumAndTheAspect) {
  CanvasAtHalf c;
  QPointF handle;
  ASSERT_TRUE(c.canvas.handlePoint(&handle));
  EXPECT_EQ(handle, QPointF(c.widget(300, 200)));
  EXPECT_TRUE(c.canvas.hitResizeHandle(handle + QPointF(7, -7)));
  EXPECT_FALSE(c.canvas.hitResizeHandle(handle + QPointF(8, 0)));
  EXPECT_EQ(c.drag(handle.toPoint(), {50, 20}), (json{{"w", 300.0}, {"h", 140.0}}));
  EXPECT_EQ(c.drag(handle.toPoint(), {-1000, -1000}), (json{{"w", 4.0}, {"h", 4.0}}));
  EXPECT_EQ(c.drag(handle.toPoint(), {50, 0}, Qt::ShiftModifier), (json{{"w", 300.0}, {"h", 150.0}}));
  // A stored width of 0 divides by 1 with Shift.
  c.doc["layers"][0]["w"] = 0;
  c.doc["layers"][0]["h"] = 50;
  ASSERT_TRUE(c.canvas.handlePoint(&handle));
  EXPECT_EQ(c.drag(handle.toPoint(), {50, 0}, Qt::ShiftModifier), (json{{"w", 100.0}, {"h", 5000.0}}));
  EXPECT_EQ(c.selected, 0);  // the handle does not pick
}

TEST(DesignCanvasTest, PicksTurnedAndHiddenLayersAndFloorsTheScale) {
  CanvasAtHalf c;
  c.doc["layers"] = json::array({json{{"name", "Under"}, {"type", "rect"}, {"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1080}},
                                 json{{"name", "Turned"}, {"type", "rect"}, {"x", 400}, {"y", 475},
                                      {"w", 200}, {"h", 50}, {"rotation", 90}}});
  c.selected = -1;
  EXPECT_EQ(c.canvas.layerAt({500, 590}), 1);  // 200 high once turned
  EXPECT_EQ(c.canvas.layerAt({590, 500}), 0);
  c.selected = 0;  // a selected layer under another stays grabbable
  EXPECT_EQ(c.canvas.layerAt({500, 500}), 0);
  c.doc["layers"][0]["visible"] = false;
  EXPECT_EQ(c.canvas.layerAt({590, 500}), -1);
  QPointF handle;
  EXPECT_FALSE(c.canvas.handlePoint(&handle));
  c.drag(c.widget(1800, 1000), {10, 10});
  EXPECT_EQ(c.selected, -1);
  EXPECT_EQ(c.canvas.dragMode(), 0);

  std::vector<int> hover;
  c.canvas.onHover = [&](int x, int y, bool inside) { hover = {x, y, inside}; };
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&c.canvas, &leave);
  EXPECT_EQ(hover, (std::vector<int>{0, 0, 0}));

  c.doc["width"] = 100000;
  EXPECT_DOUBLE_EQ(c.canvas.scale(), 0.02);
}

TEST(DesignCanvasTest, PlayRunsTheIntroOnce) {
  auto clock = std::make_shared<ManualClock>(10000);
  setTitleClockSource(clock);
  CanvasAtHalf c;
  c.doc["layers"][0]["animation"] = "Fade";
  c.selected = -1;
  const QPoint centre = c.widget(200, 150);
  const auto red = [&] { return c.canvas.grab().toImage().pixelColor(centre).red() > 200; };
  EXPECT_TRUE(red());
  c.canvas.previewStart = titleClockMs();
  EXPECT_FALSE(red());  // the intro starts faded out
  clock->advance(700);
  EXPECT_TRUE(red());
  EXPECT_EQ(c.canvas.previewStart, 0);
  setTitleClockSource(nullptr);
}

TEST(DesignCanvasTest, ImageLayersAndPastedFilesNeverBlock) {
  QTemporaryDir dir;
  ASSERT_EQ(symlink("/dev/zero", QDir(dir.path()).filePath("zero.png").toLocal8Bit().constData()), 0);
  {
    QFile big(QDir(dir.path()).filePath("big.png"));  // sparse, over the 64 MiB cap
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kMaxPastedImageBytes + 1));
  }
  QImage(200, 100, QImage::Format_RGB32).save(QDir(dir.path()).filePath("wide.png"));
  QElapsedTimer took;
  took.start();
  const json page{{"width", 1920}, {"height", 1080}, {"layers", json::array()}};
  const auto layers = imageLayersFromUrls({QUrl::fromLocalFile(QDir(dir.path()).filePath("zero.png")),
                                           QUrl::fromLocalFile("/dev/zero"),
                                           QUrl::fromLocalFile(QDir(dir.path()).filePath("big.png")),
                                           QUrl("https://example.org/x.png"),
                                           QUrl::fromLocalFile(QDir(dir.path()).filePath("wide.png"))},
                                          page);
  ASSERT_EQ(layers.size(), 3u);  // no suffix and remote are skipped
  EXPECT_EQ(layers[0]["name"], "zero");
  EXPECT_EQ(layers[0]["w"], 400);  // refused: the factory size
  EXPECT_EQ(layers[1]["w"], 400);
  EXPECT_EQ(std::vector<double>({layers[2]["w"], layers[2]["h"]}), std::vector<double>({400, 200}));

  // A layer drawing /dev/zero: refused by the image reader, the canvas paints.
  CanvasAtHalf c;
  c.doc["layers"].push_back(json{{"name", "Z"}, {"type", "image"}, {"src", "/dev/zero"}, {"x", 0}, {"y", 0},
                                 {"w", 400}, {"h", 400}});
  c.canvas.grab();
  EXPECT_LT(took.elapsed(), 60000);  // finished at all; a read of /dev/zero never would
}

TEST_F(TitleDesignerWindowTest, PastingImageFilesAndCopyingRelativePaths) {
  ASSERT_TRUE(window);
  QTemporaryDir dir;
  QImage(100, 200, QImage::Format_RGB32).save(QDir(dir.path()).filePath("a.png"));
  QImage(50, 50, QImage::Format_RGB32).save(QDir(dir.path()).filePath("a.jpg"));
  QFile(QDir(dir.path()).filePath("notes.pdf")).open(QIODevice::WriteOnly);
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QDir(dir.path()).filePath("a.png")),
                 QUrl::fromLocalFile(QDir(dir.path()).filePath("notes.pdf")),
                 QUrl::fromLocalFile(QDir(dir.path()).filePath("a.jpg"))});
  QGuiApplication::clipboard()->setMimeData(data);
  *canvas->selected = 0;
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(doc()["layers"].size(), 5u);
  const json& a = doc()["layers"][1];
  const json& a1 = doc()["layers"][2];
  EXPECT_EQ(a["name"], "a");
  EXPECT_EQ(a1["name"], "a1");
  EXPECT_EQ(std::vector<double>({a["x"], a["y"], a["w"], a["h"]}), std::vector<double>({760, 340, 200, 400}));
  EXPECT_EQ(std::vector<double>({a1["x"], a1["y"], a1["w"], a1["h"]}), std::vector<double>({780, 360, 400, 400}));
  EXPECT_EQ(selected(), 2);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc()["layers"].size(), 3u);  // one step

  // A relative image path goes to the clipboard made absolute.
  doc()["layers"][0]["src"] = "logo.png";
  canvas->baseDir = dir.path();
  QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
  const json copied = json::parse(QGuiApplication::clipboard()->mimeData()->data("application/x-brivane-title-layers").toStdString());
  EXPECT_EQ(copied[0]["src"], QDir(dir.path()).filePath("logo.png").toStdString());
  EXPECT_EQ(doc()["layers"][0]["src"], "logo.png");
}

}  // namespace
}  // namespace brv::titledesign
