// Where the Position page puts a picture, how a drag snaps it, the guide
// lines it shows and the layer layouts, without widgets.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "state/input_state.h"
#include "ui/inputsettings/picture_geometry.h"

namespace brv::test {
namespace {

TEST(PictureGeometry, PicturesKeepTheirAspectUnlessTheyFillTheFrame) {
  struct Case {
    const char* type;
    const char* aspect;
    bool layer;
    double width, height;
  };
  const Case cases[] = {{"Colour", "Source", false, 1, 1},      {"Colour", "Normal", false, 0.75, 1},
                        {"Colour", "Anamorphic", false, 1, 1},  {"Mix", "Normal", true, 1, 1},
                        {"Colour", "Normal", true, 1, 1},       {"Mix", "Normal", false, 1, 1}};
  for (const Case& c : cases) {
    InputState in;
    in.type = c.type;
    in.aspect = c.aspect;
    const BoxGeometry g = boxGeometry(Position(), in, c.layer, 1920, 1080);
    EXPECT_DOUBLE_EQ(g.width, c.width) << c.type << " " << c.aspect;
    EXPECT_DOUBLE_EQ(g.height, c.height) << c.type << " " << c.aspect;
  }
  // A layer cropped to the middle half: half as wide, a quarter in.
  Position p;
  p.cropX1 = 0.25;
  p.cropX2 = 0.75;
  const BoxGeometry g = boxGeometry(p, InputState(), true, 1920, 1080);
  EXPECT_DOUBLE_EQ(g.visibleWidth, 0.5);
  EXPECT_DOUBLE_EQ(g.left, 0.25);
}

TEST(PictureGeometry, DragsSnapWithinFivePixelsUnlessFree) {
  // A half-size picture in a 224 x 126 box; its left edge dragged to 3
  // pixels right of the frame's left edge.
  Position start;
  start.zoom = 0.5;
  const BoxGeometry g = boxGeometry(start, InputState(), true, 1920, 1080);
  const double dx = (6.0 / 224 - 0.5) * 112;
  double panX = 0, panY = 0;
  dragPan(start, g, dx, 0, 224, 126, true, panX, panY);
  EXPECT_DOUBLE_EQ(panX, -0.5);
  EXPECT_DOUBLE_EQ(panY, 0);
  dragPan(start, g, dx, 0, 224, 126, false, panX, panY);
  EXPECT_DOUBLE_EQ(panX, -0.473);
  // Back where it started, free: the start pan again. Far away: clamped.
  dragPan(start, g, 0, 0, 224, 126, false, panX, panY);
  EXPECT_DOUBLE_EQ(panX, 0);
  dragPan(start, g, 5000, -5000, 224, 126, true, panX, panY);
  EXPECT_DOUBLE_EQ(panX, 2);
  EXPECT_DOUBLE_EQ(panY, 2);
  // Left edge 3 px left of the centre line, centre 2 px right of it
  // (10 px wide, moved 2 px right): the centre, the nearer, snaps.
  Position narrow;
  narrow.zoom = 10.0 / 224;
  const BoxGeometry n = boxGeometry(narrow, InputState(), true, 1920, 1080);
  dragPan(narrow, n, 2, 0, 224, 126, true, panX, panY);
  EXPECT_DOUBLE_EQ(panX, 0);
  dragPan(narrow, n, 2, 0, 224, 126, false, panX, panY);
  EXPECT_DOUBLE_EQ(panX, 0.018);
  // Shift-drag by half the width doubles a full-frame picture; never 0.
  EXPECT_DOUBLE_EQ(dragZoom(Position(), 1, 112, 224), 2);
  EXPECT_DOUBLE_EQ(dragZoom(Position(), 1, -5000, 224), 0.01);
}

TEST(PictureGeometry, GuideLinesAndTheirPixels) {
  std::vector<double> xs, ys;
  BoxGeometry full;  // the whole frame: every line
  guideLines(full, 224, 126, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(ys, (std::vector<double>{0, 0.5, 1}));
  BoxGeometry off = full;
  off.left = 0.1;
  off.top = 0.1;
  off.visibleWidth = off.visibleHeight = 0.2;
  guideLines(off, 224, 126, xs, ys);
  EXPECT_TRUE(xs.empty() && ys.empty());

  positionGuideState() = {"a", {0, 0.5, 1}, {0.5}};
  QImage image(1920, 1081, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    drawPositionGuides(painter, image.rect());
  }
  const QRgb yellow = QColor("#FFD400").rgb();
  for (int x : {0, 960, 1919}) EXPECT_EQ(image.pixel(x, 10), yellow) << x;
  EXPECT_NE(image.pixel(961, 10), yellow);
  EXPECT_EQ(image.pixel(100, 541), yellow);  // 540.5 rounds away from zero
  EXPECT_NE(image.pixel(100, 540), yellow);
  positionGuideState() = PositionGuideState();
}

TEST(PictureGeometry, LayoutsPlaceTheirLayersAndLeaveTheRest) {
  const auto& presets = layoutPresets();
  ASSERT_EQ(presets.size(), 12u);
  InputState in;
  in.layers[0].border.thickness = 4;
  in.layers[0].input = "x";
  in.layers[0].position.rotate = 30;
  in.layers[2].position.zoom = 0.7;
  applyLayoutPreset(presets[7], in);  // Picture in Picture
  EXPECT_EQ(presets[7].name, "Picture in Picture");
  EXPECT_EQ(in.layers[0].position, Position());
  EXPECT_EQ(in.layers[0].border.thickness, 4);
  EXPECT_EQ(in.layers[0].input, "x");
  EXPECT_DOUBLE_EQ(in.layers[1].position.zoom, 0.3);
  EXPECT_DOUBLE_EQ(in.layers[1].position.panX, 0.62);
  EXPECT_DOUBLE_EQ(in.layers[1].position.panY, -0.62);
  EXPECT_DOUBLE_EQ(in.layers[2].position.zoom, 0.7);
  // 3x3: layer 1 top left, layer 9 bottom right.
  const auto& grid = presets[11].layers;
  ASSERT_EQ(grid.size(), 9u);
  EXPECT_DOUBLE_EQ(grid[0].panX, -2.0 / 3);
  EXPECT_DOUBLE_EQ(grid[0].panY, 2.0 / 3);
  EXPECT_DOUBLE_EQ(grid[8].panX, 2.0 / 3);
  EXPECT_DOUBLE_EQ(grid[8].panY, -2.0 / 3);
  // Side by side cropped sets cropping; Full afterwards clears layer 1's only.
  applyLayoutPreset(presets[3], in);
  applyLayoutPreset(presets[0], in);
  EXPECT_FALSE(in.layers[0].cropping);
  EXPECT_TRUE(in.layers[1].cropping);
}

}  // namespace
}  // namespace brv::test
