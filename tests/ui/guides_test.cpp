/*
 * Draws the monitor guides, the alert banner and the registered overlays onto in-memory devices
 * and checks what lands there. Line and rectangle counts, and exact positions, are read from a
 * counting paint device; colours are read from pixels of small black images. Painters live in
 * inner blocks, so they have ended before the results are read. The last case goes through the
 * store and the shared overlay registry, so it sets the production state first and empties the
 * registry afterwards.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "app/store.h"
#include "paint_counter.h"
#include "ui/guides/monitor_guides.h"
#include "ui/main/window_hooks.h"

namespace brv {

namespace {

struct GuideCount {
  int lines;
  int rects;
};

GuideCount guidesDrawn(const std::string& value) {
  test::CountingDevice device;
  {
    QPainter painter(&device);
    guides::drawGuides(painter, QRect(0, 0, 1600, 900), value);
  }
  return {device.engine.count(test::DrawnShape::Line), device.engine.count(test::DrawnShape::Rect)};
}

}  // namespace

TEST(MonitorGuides, EachSafeAreaDrawsItsLines) {
  struct Case {
    const char* value;
    int lines;
    int rects;
  };
  // A grid of n by n cells has n - 1 inner lines each way, so GRID 3 gives 2 + 2 = 4 and GRID 4
  // gives 3 + 3 = 6. GRID 8 has 4.5 rows, hence 7 + 4 = 11. Oversized numbers, even one too long
  // for an integer, end at 126 lines, as in a 64 by 64 grid. Below 2, or without a number, nothing
  // is drawn.
  const Case cases[] = {
      {"None", 0, 0},
      {"", 0, 0},
      {"SMPTE/EBU", 2, 2},
      {"SMPTE/EBU with 4:3", 2, 3},
      {"90% / 80%", 0, 2},
      {"90% / 80% with 4:3", 0, 3},
      {"GRID 3", 4, 0},
      {"GRID 4", 6, 0},
      {"GRID 8 16:9", 11, 0},
      {"GRID 16", 6, 0},
      {"GRID 32", 10, 0},
      {"Square 1:1", 0, 1},
      {"Vertical 9:16", 0, 1},
      {"GRID 0", 0, 0},
      {"GRID 1", 0, 0},
      {"GRID -5", 0, 0},
      {"GRID", 0, 0},
      {"GRID  5 extra", 8, 0},
      {"GRID 1000000", 126, 0},
      {"GRID 99999999999999999999", 126, 0},
  };
  for (const Case& c : cases) {
    const GuideCount n = guidesDrawn(c.value);
    EXPECT_EQ(n.lines, c.lines) << c.value;
    EXPECT_EQ(n.rects, c.rects) << c.value;
  }
}

TEST(MonitorGuides, GuidesSitAtFractionsOfThePicture) {
  test::CountingDevice device;
  {
    QPainter painter(&device);
    guides::drawGuides(painter, QRect(100, 50, 900, 600), "SMPTE/EBU with 4:3");
  }
  const auto& shapes = device.engine.shapes;
  // Stops here on a wrong count, since the indexes below would run past the end.
  ASSERT_EQ(shapes.size(), 5u);
  // Insets are 5 % per side for the outer frame: 100 + 45, 50 + 30, then 90 % of 900 and of 600.
  EXPECT_EQ(shapes[0].rect, QRectF(145, 80, 810, 540));
  EXPECT_EQ(shapes[1].rect, QRectF(190, 110, 720, 480));
  EXPECT_EQ(shapes[2].line, QLineF(100 + 900 * 0.48, 350, 100 + 900 * 0.52, 350));
  // The 4:3 frame is three quarters of the width at full height, whatever the picture's own
  // aspect: 900 * 0.75 = 675, starting at 100 + 112.5.
  EXPECT_EQ(shapes[4].rect, QRectF(212.5, 50, 675, 600));
  EXPECT_EQ(shapes[4].pen.style(), Qt::DashLine);
  EXPECT_EQ(shapes[0].pen.style(), Qt::SolidLine);
  EXPECT_EQ(shapes[0].pen.color(), QColor(255, 255, 255, 200));
  EXPECT_EQ(guides::gridOf("GRID 8").rows, 4.5);
  EXPECT_EQ(guides::gridOf("GRID 70").columns, guides::kMaxGrid);
}

TEST(MonitorGuides, GridThreeLightsAThirdOfTheWidth) {
  QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    guides::drawGuides(painter, image.rect(), "GRID 3");
  }
  // Row 20 lies clear of the horizontal lines at 50 and 100, so only the vertical line at 300 / 3
  // can light it.
  EXPECT_GT(qRed(image.pixel(100, 20)), 150);
  EXPECT_EQ(qRed(image.pixel(90, 20)), 0);
}

TEST(MonitorGuides, AlertBannerHeightFollowsThePicture) {
  // The values fit a twelfth of the picture height, held between 18 and 34: 300 / 12 = 25.
  EXPECT_EQ(guides::bannerHeight(215), 18);
  EXPECT_EQ(guides::bannerHeight(216), 18);
  EXPECT_EQ(guides::bannerHeight(300), 25);
  EXPECT_EQ(guides::bannerHeight(2000), 34);
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    guides::drawAlertBanner(painter, image.rect(), "Faded to black");
    EXPECT_EQ(painter.font().pixelSize(), 12);
  }
  EXPECT_GT(qRed(image.pixel(41, 7)), 150);  // the banner's corner
  // The banner starts at row 6 and is 18 high here, so row 24 is the first one below it.
  EXPECT_EQ(qRed(image.pixel(41, 6 + 18)), 0);
  EXPECT_TRUE(guides::blinkOn(499));
  EXPECT_FALSE(guides::blinkOn(500));
  EXPECT_TRUE(guides::blinkOn(1000));
}

TEST(MonitorGuides, OverlaysSeeTheirMonitorAndLeaveNoPainterState) {
  Store::get().production = ProductionState();
  Store::get().production.ui.safeArea = "GRID 3";
  std::vector<bool> seen;
  // Leaves pen, transform and opacity changed on purpose; the overlay registered next must still
  // find the defaults.
  MonitorOverlayRegistry::add([&seen](QPainter& painter, const QRect&, bool output) {
    seen.push_back(output);
    painter.setPen(QPen(Qt::green, 9));
    painter.translate(40, 40);
    painter.setOpacity(0.1);
  });
  MonitorOverlayRegistry::add([](QPainter& painter, const QRect&, bool) {
    EXPECT_EQ(painter.pen().width(), 1);
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_EQ(painter.opacity(), 1.0);
  });
  QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&image);
    guides::paintPreview(painter, image.rect());
    guides::paintOutput(painter, image.rect());
    EXPECT_TRUE(painter.transform().isIdentity());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // The first overlay holds a reference to the local vector, so it must not outlive this test.
  MonitorOverlayRegistry::list().clear();
}

}  // namespace brv
